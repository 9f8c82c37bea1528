/*
 * Flattens the parts of the keyboard window into one ordered list of groups, so that a scan
 * position is just a group index and an item index. The constructor appends non-empty groups
 * behind the escape group and records where the suggestion, toolbar and key row groups landed; the
 * lookups then translate between positions and targets.
 */
#include "dwell/scansurface.h"

// With 3 suggestions, no toolbar and key rows of 10, 0 and 9 keys, the suggestions are group 1,
// and keyRowGroups becomes 2, none, 3.
ScanSurface::ScanSurface(qint64 suggestionCount, const QStringList& toolbarIDs, const QList<qint64>& keyRows,
                         const QList<QList<QUuid>>& customKeyRows, const QList<QList<ScanTarget>>& floatingGroups)
{
    if (suggestionCount >= 1) {
        QList<ScanTarget> chips;
        chips.reserve(suggestionCount);
        for (qint64 i = 0; i < suggestionCount; ++i)
            chips.append(ScanTarget::suggestion(i));
        // The size before the append is the index the new group gets.
        suggestionGroup = groups.size();
        groups.append(chips);
    }
    if (!toolbarIDs.isEmpty()) {
        QList<ScanTarget> toolbar;
        for (const QString& id : toolbarIDs)
            toolbar.append(ScanTarget::toolbar(id));
        toolbarGroup = groups.size();
        groups.append(toolbar);
    }
    for (qint64 row = 0; row < keyRows.size(); ++row) {
        const qint64 count = keyRows.at(row);
        if (count < 1) {
            // The placeholder keeps keyRowGroups aligned with the layout's row numbers.
            keyRowGroups.append(std::nullopt);
            continue;
        }
        QList<ScanTarget> keys;
        keys.reserve(count);
        for (qint64 column = 0; column < count; ++column)
            keys.append(ScanTarget::key(row, column));
        keyRowGroups.append(groups.size());
        groups.append(keys);
    }
    for (const QList<QUuid>& row : customKeyRows) {
        if (row.isEmpty())
            continue;
        QList<ScanTarget> keys;
        for (const QUuid& id : row)
            keys.append(ScanTarget::customKey(id));
        groups.append(keys);
    }
    for (const QList<ScanTarget>& group : floatingGroups)
        if (!group.isEmpty())
            groups.append(group);
}

std::optional<ScanTarget> ScanSurface::target(qint64 group, qint64 item) const
{
    if (group < 0 || group >= groups.size())
        return std::nullopt;
    const QList<ScanTarget>& targets = groups.at(group);
    if (item < 0 || item >= targets.size())
        return std::nullopt;
    return targets.at(item);
}

std::optional<ScanSurface::Position> ScanSurface::position(const ScanTarget& target) const
{
    for (qint64 g = 0; g < groups.size(); ++g) {
        // indexOf gives -1 when the group lacks the target, and the search moves on.
        const qint64 i = groups.at(g).indexOf(target);
        if (i >= 0)
            return Position{g, i};
    }
    return std::nullopt;
}

qint64 ScanSurface::itemCount(qint64 group) const
{
    return group < 0 || group >= groups.size() ? 0 : groups.at(group).size();
}
