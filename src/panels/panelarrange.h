#pragma once

#include "panels/panelcollection.h"
#include "panels/panelediterror.h"
#include "settings/rawenum.h"

#include <QList>
#include <QUuid>

#include <array>
#include <utility>

enum class AlignEdge { left, centerX, right, top, centerY, bottom };
enum class DistributeAxis { horizontal, vertical };
enum class SameSize { width, height, both };

template <>
struct RawEnumCases<AlignEdge>
{
    static constexpr std::array cases{
        std::pair{AlignEdge::left, u"left"},     std::pair{AlignEdge::centerX, u"centerX"},
        std::pair{AlignEdge::right, u"right"},   std::pair{AlignEdge::top, u"top"},
        std::pair{AlignEdge::centerY, u"centerY"}, std::pair{AlignEdge::bottom, u"bottom"},
    };
};

template <>
struct RawEnumCases<DistributeAxis>
{
    static constexpr std::array cases{
        std::pair{DistributeAxis::horizontal, u"horizontal"},
        std::pair{DistributeAxis::vertical, u"vertical"},
    };
};

template <>
struct RawEnumCases<SameSize>
{
    static constexpr std::array cases{
        std::pair{SameSize::width, u"width"},
        std::pair{SameSize::height, u"height"},
        std::pair{SameSize::both, u"both"},
    };
};

// Arranging the editor's selection. An item is a list of key ids that moves as one rigid
// piece: a key alone, or every key of a selected group. Only the first panel (in collection
// order) holding any of the keys is arranged; items with no key there are left out. Frames
// stay inside the grid.
namespace PanelArrange {

// Lines the items up on the outermost edge or the common centre line (a centre between two
// cells goes to the upper or left one). At least two items.
[[nodiscard]] PanelEditStatus align(const QList<QList<QUuid>>& items, AlignEdge edge, PanelCollection& collection);
// Spaces the items between the first and the last (by start) with equal gaps, the spare cells
// going to the first gaps. At least three items.
[[nodiscard]] PanelEditStatus distribute(const QList<QList<QUuid>>& items, DistributeAxis axis,
                                         PanelCollection& collection);
// Gives single keys the largest width, height or both among them; groups take no part.
// At least two keys.
[[nodiscard]] PanelEditStatus sameSize(const QList<QList<QUuid>>& items, SameSize size, PanelCollection& collection);

} // namespace PanelArrange
