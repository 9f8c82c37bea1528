/*
 * Builds the chips of the suggestion row and puts them in order. Each chip wraps one variant
 * payload whose index doubles as its kind, so the factories, the accessors and the id all depend
 * on the same order of alternatives. Composing a row turns corrections, inserts and words into
 * chips through those factories and drops words already shown.
 */
#include "prediction/suggestionrow.h"

#include <QSet>

SuggestionRowItem SuggestionRowItem::correction(SpellCorrectionService::Candidate candidate)
{
    return SuggestionRowItem(Payload(std::in_place_index<0>, std::move(candidate)));
}

SuggestionRowItem SuggestionRowItem::insert(TextInsert insert)
{
    return SuggestionRowItem(Payload(std::in_place_index<1>, std::move(insert)));
}

SuggestionRowItem SuggestionRowItem::word(QString word)
{
    return SuggestionRowItem(Payload(std::in_place_index<2>, std::move(word)));
}

SuggestionRowItem::Kind SuggestionRowItem::kind() const
{
    // The enum's order must match the variant's: correction 0, insert 1, word 2. Reordering one
    // without the other would mislabel chips.
    return Kind(m_payload.index());
}

const SpellCorrectionService::Candidate& SuggestionRowItem::candidate() const
{
    // std::get throws std::bad_variant_access when the chip holds another kind, so check kind()
    // first.
    return std::get<0>(m_payload);
}

const TextInsert& SuggestionRowItem::textInsert() const
{
    return std::get<1>(m_payload);
}

const QString& SuggestionRowItem::text() const
{
    return std::get<2>(m_payload);
}

QString SuggestionRowItem::id() const
{
    switch (kind()) {
    case Kind::correction:
        // The prefix keeps chips of different kinds apart even when the rest of their keys is
        // equal.
        return QStringLiteral("correction-") + candidate().id();
    case Kind::insert:
        return QStringLiteral("insert-") + textInsert().id.toString(QUuid::WithoutBraces).toUpper();
    case Kind::word:
        break;
    }
    return QStringLiteral("suggest-") + text();
}

namespace SuggestionRow {

QList<SuggestionRowItem> compose(const QList<SpellCorrectionService::Candidate>& corrections,
                                 const QList<TextInsert>& inserts, const QStringList& words)
{
    // Two corrections and three inserts leave room for 9 - 5 = 4 words; six and five would give
    // -2, which is raised to 0.
    const qsizetype room = std::max<qsizetype>(0, capacity - corrections.size() - inserts.size());
    QList<SuggestionRowItem> row;
    row.reserve(corrections.size() + inserts.size() + std::min(room, words.size()));
    for (const auto& candidate : corrections)
        row.append(SuggestionRowItem::correction(candidate));
    for (const auto& insert : inserts)
        row.append(SuggestionRowItem::insert(insert));
    // A word already on the row, as a correction or an earlier word, is not shown again. Case
    // does not make another word, as in the engine's own lists.
    QSet<QString> shown;
    // Inserts are not entered here, so a word that matches an insert still gets its own chip.
    for (const auto& candidate : corrections)
        shown.insert(candidate.correction.toLower());
    qsizetype added = 0;
    for (const QString& word : words) {
        if (added >= room)
            break;
        const QString lowered = word.toLower();
        if (shown.contains(lowered))
            continue;
        shown.insert(lowered);
        row.append(SuggestionRowItem::word(word));
        // Counts the words appended, not those looked at, so skipped repeats use up no room.
        ++added;
    }
    return row;
}

} // namespace SuggestionRow
