#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The system spell checker: a dictionary of the user's language that checks words, guesses
// corrections and can be taught the user's own words.
//
// Every method may be called from any thread. Checking is cheap (microseconds) and fine on the
// typing road; guessing is slow (hunspell needs ~15 ms a word) and must stay off the main
// thread. Taught words live in memory only: whoever teaches words keeps its own record and
// teaches them again at start-up.
class SpellChecker
{
public:
    // A run of UTF-16 units inside a text.
    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    virtual ~SpellChecker() = default;

    // The dictionary's language code ("en_US"); empty when no dictionary could be loaded.
    [[nodiscard]] virtual QString language() const = 0;

    // Whether the checker accepts one word (taught words included). Without a dictionary
    // every word is accepted, so nothing is flagged by mistake.
    [[nodiscard]] virtual bool isCorrect(const QString& word) const = 0;

    // Corrections for one word, most likely first; empty when there are none. Slow, and the
    // slower the longer the word: a word over maxGuessedWordLength (a code, a URL, a token)
    // gets none.
    [[nodiscard]] virtual QStringList guesses(const QString& word) const = 0;
    // The learned-word filter's limit too: longer runs of letters are not words anyone types.
    static constexpr qsizetype maxGuessedWordLength = 24;

    // Teaches a word for the rest of the process; teaching a known word is harmless.
    virtual void learnWord(const QString& word) = 0;
    // Forgets a word taught with learnWord(); words of the dictionary itself stay.
    virtual void unlearnWord(const QString& word) = 0;
    // Whether the word was taught with learnWord() and not forgotten since.
    [[nodiscard]] virtual bool hasLearnedWord(const QString& word) const = 0;

    // ---- Completions ------------------------------------------------------------------------
    // The order of completions: lower-cased word → rank, 0 the most common. Ranked words come
    // first; words without a rank follow, shorter first.
    virtual void setCompletionRanks(const QHash<QString, qint64>& ranks) = 0;
    // The same ranks, made by `ranks` when the checker needs them: a checker that builds its
    // index on a worker calls it there, so a large map is neither built on the caller's thread
    // nor kept once the index has it.
    virtual void setCompletionRankSource(std::function<QHash<QString, qint64>()> ranks)
    {
        setCompletionRanks(ranks());
    }

    // Words of the dictionary that begin with `partialWord` (ignoring case), most common first,
    // at most `limit`; the word itself may be among them. Fast enough for the typing road (an
    // index lookup); empty while the index is still being built.
    [[nodiscard]] virtual QStringList completions(const QString& partialWord, qsizetype limit) const = 0;

    // Whether the dictionary knows the word only capitalised: a name ("Kennedy"), not a word
    // that merely starts a sentence. Fast (an index lookup); false while there is no index.
    [[nodiscard]] virtual bool isName(const QString& word) const
    {
        Q_UNUSED(word);
        return false;
    }
    // Whether the dictionary lists the word capitalised beside its lower-case form ("Mark" and
    // "mark", "Grace" and "grace"): a word that may be a name, which only its sentence tells.
    // Fast (an index lookup); false while there is no index.
    [[nodiscard]] virtual bool isAlsoName(const QString& word) const
    {
        Q_UNUSED(word);
        return false;
    }

    // The candidates a text field would offer at the end of `textBeforeCaret`: completions of
    // the word that ends it, or corrections when it has none. `handler` is called exactly once,
    // on a thread of the checker's choosing, possibly much later. A request that a newer one
    // overtakes before it starts is answered empty without being worked on.
    virtual void requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler) = 0;

    // How many completions requestCandidates() hands over, most common first: more than a text
    // field shows, so that the caller can bring forward the ones the sentence calls for.
    static constexpr qsizetype candidatePool = 64;
    // How many candidates a text field shows.
    static constexpr qsizetype candidateLimit = 12;

    // The first word of `text`, at or after `from`, that the checker does not accept.
    // Words are found by Unicode word boundaries; runs without a letter (numbers,
    // punctuation, spaces) are never misspelled.
    [[nodiscard]] std::optional<Range> firstMisspelling(const QString& text, qsizetype from = 0) const;
};
