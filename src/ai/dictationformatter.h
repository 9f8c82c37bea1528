#pragma once

#include <QString>

#include <functional>

// Finds names in text. Linux has no natural-language tagger; the default is the dictionary's.
class NameTagger
{
public:
    virtual ~NameTagger() = default;
    // Whether the word at `position` (UTF-16 offset) of `text` is a personal, place or
    // organization name.
    [[nodiscard]] virtual bool isNameAt(const QString& text, qsizetype position) const = 0;
};

// The names the spell checker's dictionary knows: the word at the position (a run of letters
// and apostrophes) as the dictionary lists it only capitalised (SpellChecker::isName), or
// capitalised beside its lower-case form (SpellChecker::isAlsoName: "Mark", "Will", "Grace")
// when written with its capital, is no word that never names anyone ("It", "In"), and does not
// follow an article, a possessive, a subject pronoun or an auxiliary ("a Rose", "I Mark").
// What it cannot tell: a capitalised common word in a name's place ("I told Hope" and "I told
// Bill" read as names, as does "that Will" before a verb), and names the dictionary lacks.
class DictionaryNameTagger : public NameTagger
{
public:
    [[nodiscard]] bool isNameAt(const QString& text, qsizetype position) const override;
};

// Rule-based formatting of dictated text: sentence capitals, a space after punctuation glued
// to the next word, and the lower-case start of a transcript that continues a sentence.
// Positions and counts are in user-perceived characters unless said otherwise.
namespace DictationFormatter {

using WordPredicate = std::function<bool(const QString&)>;

[[nodiscard]] QString capitalizeSentences(const QString& text);
[[nodiscard]] QString spaceGluedPunctuation(const QString& text);
// A correctly spelled word that the spell checker completes to exactly itself (in its case).
[[nodiscard]] bool isCommonLowercaseWord(const QString& word);
// Whether the text before the caret ends inside an unfinished sentence.
[[nodiscard]] bool isMidSentence(const QString& precedingText);
// Lowers the first letter of a transcript that continues a sentence, unless it is "I", an
// acronym, an uncommon word or a name. The defaults ask the spell checker and its dictionary's
// names (DictionaryNameTagger).
[[nodiscard]] QString adaptingLeadingCase(const QString& text, const QString& precedingText,
                                          const WordPredicate& isCommonLowercase = {},
                                          const NameTagger* tagger = nullptr);

} // namespace DictationFormatter
