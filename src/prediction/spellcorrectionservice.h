#pragma once

#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class SpellChecker;

// Spelling corrections for the word being typed, and the measures that the auto-fix on space
// and the dictation learner share: a bounded edit distance, keyboard-slip scores, the casing
// transfer from a typed word to its fix and the QWERTY neighbour map.
//
// Stateless apart from the neighbour map and the bundle lists (constants). The spell checker
// is the installed platform `SpellChecker`; without one every word counts as spelled right.
namespace SpellCorrectionService {

struct Candidate
{
    QString original;   // the word as typed, trimmed
    QString correction; // the proposed word in the typed word's casing
    int editDistance = 0; // 1 or 2, between the lower-cased forms

    // "original" U+001F "correction": the chip's key in lists.
    [[nodiscard]] QString id() const { return original + QChar(0x1F) + correction; }
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Slip
{
    QString kind; // "neighbour key", "vowel", "swap", "doubled letter", "missing letter",
                  // "extra neighbour key", "extra letter", "other"
    int points = 0;
    friend bool operator==(const Slip&, const Slip&) = default;
};

struct AutoFixDecision
{
    std::optional<QString> correction;
    int score = 0;
    QString reason;
    friend bool operator==(const AutoFixDecision&, const AutoFixDecision&) = default;
};

// Optimal-string-alignment distance over user characters, case-sensitive; above `max` it is
// reported as max + 1 (an empty side gives the other's length, uncapped).
[[nodiscard]] int editDistance(const QString& a, const QString& b, int max);
[[nodiscard]] bool isCorrectableToken(const QString& word);
[[nodiscard]] QString applyCasing(const QString& typed, const QString& fix);
[[nodiscard]] QList<Candidate> rankCandidates(const QString& typed, const QStringList& guesses, qsizetype limit);
// Asks the spell checker; `language` empty means the checker's own language.
[[nodiscard]] QList<Candidate> corrections(const std::optional<QString>& word, const QString& language,
                                           qsizetype limit);
// The checker's guesses for a word it called misspelled. A capitalised word ("Teh") also gets
// the guesses for its lower-case form, first when their best is one edit away: hunspell offers
// capitalised dictionary words first ("Te", "Th", "Eh") and reaches "The" late or never.
[[nodiscard]] QStringList checkerGuesses(SpellChecker& checker, const QString& word);
[[nodiscard]] QList<Candidate> selectChips(const QList<Candidate>& candidates);
[[nodiscard]] const QHash<QChar, QSet<QChar>>& qwertyNeighbours();
[[nodiscard]] bool areKeyboardAdjacent(QChar a, QChar b);
// Both words lower-cased by the caller.
[[nodiscard]] Slip slipScore(const QString& typed, const QString& fix);

// ---- Auto-fix on space ------------------------------------------------------------------------
[[nodiscard]] const QStringList& codeHostBundleIDs();
[[nodiscard]] const QStringList& webCodeEditorBundleIDs();
[[nodiscard]] const QStringList& codeSurfaceClassNames();

[[nodiscard]] AutoFixDecision autoFixDecision(const QString& word, const QString& language);
// The scoring of a decision once the checker has called the word misspelled.
[[nodiscard]] AutoFixDecision scoreAutoFix(const QString& typed, const QStringList& guesses);
[[nodiscard]] bool autoFixAllowed(const QString& word, const QString& precedingText,
                                  const std::optional<QString>& bundleID,
                                  const std::optional<QStringList>& focusDOMClasses);
[[nodiscard]] bool isSentenceStart(const QString& text);
[[nodiscard]] bool matchesBundle(const QString& identifier, const QStringList& list);
[[nodiscard]] bool isCodeSurface(const QStringList& domClasses);

} // namespace SpellCorrectionService
