/*
 * Turns the outcome of a corrected dictation into a notice and puts it into words. make() picks
 * the kind, title() words it, and announcement() builds on title().
 */
#include "vocabulary/learnednotice.h"

std::optional<LearnedNotice> LearnedNotice::make(const DictationCorrectionOutcome& outcome)
{
    // Checked first, so an outcome with both a rule and a key term gives a Rule notice.
    if (outcome.addedRule)
        return LearnedNotice{QUuid::createUuid(), Rule{outcome.addedRule->from, outcome.addedRule->to}, outcome};
    if (outcome.addedKeyterm)
        return LearnedNotice{QUuid::createUuid(), Word{*outcome.addedKeyterm}, outcome};
    return std::nullopt;
}

QString LearnedNotice::title() const
{
    if (const auto* word = std::get_if<Word>(&kind))
        return QStringLiteral("Learned \u201C") + word->word + QStringLiteral("\u201D");
    const auto& rule = std::get<Rule>(kind);
    return QStringLiteral("\u201C") + rule.from + QStringLiteral("\u201D \u2192 \u201C") + rule.to + QStringLiteral("\u201D");
}

// For a rule from "teh" to "the" this reads: “teh” → “the”. Fixed automatically from now on.
QString LearnedNotice::announcement() const
{
    const QString what = std::holds_alternative<Word>(kind) ? QStringLiteral("Added to your Dictionary")
                                                            : QStringLiteral("Fixed automatically from now on");
    return title() + QStringLiteral(". ") + what + QStringLiteral(".");
}
