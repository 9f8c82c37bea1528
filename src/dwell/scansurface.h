#pragma once

#include "dwell/scantarget.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// The scannable groups of the keyboard window, in scan order: the escape item, the suggestion
// chips, the toolbar chips, the letter layout's key rows, the rows of the keys-under-the-keyboard
// strip and, while a floating panel page is open, that page's groups. Never empty, and no group
// in it is empty; the first group is always [escape].
struct ScanSurface
{
    struct Position
    {
        qint64 group = 0;
        qint64 item = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    QList<QList<ScanTarget>> groups{{ScanTarget::escape()}};
    // Index of the suggestion group (1), absent without chips.
    std::optional<qint64> suggestionGroup;
    // Index of the toolbar group, absent without toolbar identifiers.
    std::optional<qint64> toolbarGroup;
    // Per layout row, the index of its group; absent for a row without keys.
    QList<std::optional<qint64>> keyRowGroups;

    // The surface built from nothing: [[escape]].
    ScanSurface() = default;
    // `keyRows` holds the number of keys of each layout row; empty strip rows and empty
    // floating groups add nothing.
    ScanSurface(qint64 suggestionCount, const QStringList& toolbarIDs, const QList<qint64>& keyRows,
                const QList<QList<QUuid>>& customKeyRows, const QList<QList<ScanTarget>>& floatingGroups);

    // None when either index is negative or out of range.
    [[nodiscard]] std::optional<ScanTarget> target(qint64 group, qint64 item) const;
    // The first position holding `target`, groups and items in order.
    [[nodiscard]] std::optional<Position> position(const ScanTarget& target) const;
    // Items in a group; 0 out of range.
    [[nodiscard]] qint64 itemCount(qint64 group) const;

    friend bool operator==(const ScanSurface&, const ScanSurface&) = default;
};
