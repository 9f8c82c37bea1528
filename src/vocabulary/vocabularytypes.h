#pragma once

#include "vocabulary/learnedwordsummary.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Which of the two word lists (and rule lists) an operation works on. Never stored.
enum class VocabularyList { typing, dictation };

// One saved word or phrase of the typing or the dictation list.
struct SavedWord
{
    QUuid id;
    QString text;       // normalized: trimmed, 1 to 50 characters
    QDateTime addedAt;
    bool isStarred = false;

    friend bool operator==(const SavedWord&, const SavedWord&) = default;
};

// One replacement rule of the typing or the dictation rule list.
struct ReplacementRule
{
    QUuid id;
    QString from;
    QString to;
    bool caseSensitive = false;
    QDateTime addedAt;

    friend bool operator==(const ReplacementRule&, const ReplacementRule&) = default;
};

// What one learned dictation correction added; empty when nothing was learned.
struct DictationCorrectionOutcome
{
    struct Rule
    {
        QString from;
        QString to;
        friend bool operator==(const Rule&, const Rule&) = default;
    };

    std::optional<QString> addedKeyterm;
    std::optional<Rule> addedRule;

    [[nodiscard]] bool isEmpty() const { return !addedKeyterm && !addedRule; }
    friend bool operator==(const DictationCorrectionOutcome&, const DictationCorrectionOutcome&) = default;
};

// Why a dictionary edit was refused; description() is shown to the user.
class VocabularyError
{
public:
    enum class Kind { tooLong, limitReached, empty, duplicate, invalidReplacement };

    [[nodiscard]] static VocabularyError tooLong(int max) { return {Kind::tooLong, max}; }
    [[nodiscard]] static VocabularyError limitReached(int max) { return {Kind::limitReached, max}; }
    [[nodiscard]] static VocabularyError empty() { return {Kind::empty, 0}; }
    [[nodiscard]] static VocabularyError duplicate() { return {Kind::duplicate, 0}; }
    [[nodiscard]] static VocabularyError invalidReplacement() { return {Kind::invalidReplacement, 0}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int max() const { return m_max; }
    [[nodiscard]] QString description() const;

    friend bool operator==(const VocabularyError&, const VocabularyError&) = default;

private:
    VocabularyError(Kind kind, int max) : m_kind(kind), m_max(max) {}
    Kind m_kind;
    int m_max;
};

// The result of a validating edit: no value on success.
using VocabularyResult = std::optional<VocabularyError>;
