#pragma once

#include "vocabulary/vocabularytypes.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// What the dictionary just learned from a corrected dictation, as shown in the learned-word
// pill and announced to assistive technologies; carries the outcome the undo needs.
struct LearnedNotice
{
    struct Word
    {
        QString word;
        friend bool operator==(const Word&, const Word&) = default;
    };
    struct Rule
    {
        QString from;
        QString to;
        friend bool operator==(const Rule&, const Rule&) = default;
    };
    using Kind = std::variant<Word, Rule>;

    QUuid id;
    Kind kind;
    DictationCorrectionOutcome outcome;

    // A rule when one was added, else the added key term; nothing when nothing was learned.
    [[nodiscard]] static std::optional<LearnedNotice> make(const DictationCorrectionOutcome& outcome);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString announcement() const;

    // Notices are the same only when they are the same notice: a fresh notice for the same
    // word still counts as a change.
    friend bool operator==(const LearnedNotice& a, const LearnedNotice& b) { return a.id == b.id; }
};
