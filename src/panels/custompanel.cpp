/*
 * Answers questions about one panel's keys and groups: which groups hold a key, what a click
 * selects, which rectangle a unit covers and in what order scanning visits the keys. Keys and
 * groups sit in flat lists linked by ids, so nesting is worked out by following parentID outwards
 * in ancestryFrom. members and unitOfButton build on that walk, and the frame queries build on the
 * resulting keys. scanRows looks at a key's direct group alone and ignores nesting.
 */
#include "panels/custompanel.h"

#include "panels/panelcollection.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

using GridArithmetic::saturatingSub;

CustomPanel CustomPanel::defaultKeyboardStrip()
{
    CustomPanel strip;
    strip.id = PanelCollection::keyboardStripID();
    strip.name = QStringLiteral("Keyboard");
    strip.kind = PanelKind::keyboardStrip;
    strip.size = {gridColumns, 4};
    return strip;
}

qint64 CustomPanel::gridRows(PanelKind kind)
{
    return kind == PanelKind::keyboardStrip ? stripGridRows : floatingGridRows;
}

// The pointer leads into `groups`, so it must not be kept across a change to that list; the same
// goes for button and `buttons`.
const PanelGroup* CustomPanel::group(const QUuid& id) const
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const PanelGroup& g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

const PanelButton* CustomPanel::button(const QUuid& id) const
{
    const auto it = std::find_if(buttons.begin(), buttons.end(), [&](const PanelButton& b) { return b.id == id; });
    return it == buttons.end() ? nullptr : &*it;
}

// The chain doubles as the record of visited groups: if A has parent B and B has parent A, the
// walk from A gives A, B and ends. Without the repeat test it would not end.
QList<QUuid> CustomPanel::ancestryFrom(std::optional<QUuid> current) const
{
    QList<QUuid> chain;
    while (current) {
        const PanelGroup* g = group(*current);
        if (!g || chain.contains(*current))
            break;
        chain.append(*current);
        current = g->parentID;
    }
    return chain;
}

QList<QUuid> CustomPanel::ancestryOfButton(const PanelButton& button) const
{
    return ancestryFrom(button.groupID);
}

QList<QUuid> CustomPanel::ancestryOfGroup(const QUuid& groupID) const
{
    return ancestryFrom(groupID);
}

// Walks the ancestry of each key anew. A group id that names no group yields an empty list, since
// such ids do not enter a chain.
QList<PanelButton> CustomPanel::members(const QUuid& groupID) const
{
    QList<PanelButton> result;
    for (const PanelButton& b : buttons)
        if (ancestryOfButton(b).contains(groupID))
            result.append(b);
    return result;
}

std::optional<PanelUnit> CustomPanel::unitOfButton(const QUuid& buttonID, const std::optional<QUuid>& scope) const
{
    const PanelButton* b = button(buttonID);
    if (!b)
        return std::nullopt;
    // Take a key in group A, A in B, and B in C, so the chain is A, B, C. Without a scope the
    // click selects C; in scope C it selects B, in scope B it selects A, and in scope A the key
    // itself.
    const QList<QUuid> chain = ancestryOfButton(*b);
    if (!scope)
        return chain.isEmpty() ? PanelUnit::key(buttonID) : PanelUnit::group(chain.last());
    const qsizetype position = chain.indexOf(*scope);
    if (position < 0)
        return std::nullopt;
    if (position == 0)
        return PanelUnit::key(buttonID);
    return PanelUnit::group(chain.at(position - 1));
}

QList<QUuid> CustomPanel::keyIDs(const PanelUnit& unit) const
{
    if (unit.kind == PanelUnit::Kind::key)
        return {unit.id};
    QList<QUuid> ids;
    for (const PanelButton& b : members(unit.id))
        ids.append(b.id);
    return ids;
}

std::optional<GridRect> CustomPanel::bounds(const QList<GridRect>& frames)
{
    if (frames.isEmpty())
        return std::nullopt;
    // Works with edges rather than sizes, so gaps between frames are included: frames spanning x 4
    // to 12 and 20 to 26 give x 4 and width 22. The saturating subtraction keeps extreme
    // coordinates from overflowing.
    qint64 left = frames.first().x;
    qint64 top = frames.first().y;
    qint64 right = frames.first().right();
    qint64 bottom = frames.first().bottom();
    for (const GridRect& f : frames) {
        left = std::min(left, f.x);
        top = std::min(top, f.y);
        right = std::max(right, f.right());
        bottom = std::max(bottom, f.bottom());
    }
    return GridRect{left, top, saturatingSub(right, left), saturatingSub(bottom, top)};
}

std::optional<GridRect> CustomPanel::frameOfGroup(const QUuid& groupID) const
{
    QList<GridRect> frames;
    for (const PanelButton& b : members(groupID))
        frames.append(b.frame);
    return bounds(frames);
}

// Reads the frames from `buttons`, so a key unit whose key does not exist has no frame, although
// keyIDs still names its id.
std::optional<GridRect> CustomPanel::frameOf(const PanelUnit& unit) const
{
    const QList<QUuid> ids = keyIDs(unit);
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    QList<GridRect> frames;
    for (const PanelButton& b : buttons)
        if (wanted.contains(b.id))
            frames.append(b.frame);
    return bounds(frames);
}

QList<QList<QUuid>> CustomPanel::scanRows() const
{
    struct Row
    {
        qint64 anchorY = 0;
        qint64 anchorX = 0;
        qsizetype rank = 0;   // the smallest index in `buttons` of the row's keys
        QList<qsizetype> keys;   // indices into `buttons`
    };

    QSet<QUuid> groupIDs;
    for (const PanelGroup& g : groups)
        groupIDs.insert(g.id);

    // Rows are gathered by index into `buttons`, so a hand-edited panel whose keys share an id
    // still ranks each key by its own position.
    QList<QUuid> groupOrder;
    // A hash has no dependable order, so groupOrder records the groups as they first appear. The
    // map keeps loose keys under their starting y.
    QHash<QUuid, QList<qsizetype>> grouped;
    QMap<qint64, QList<qsizetype>> loose;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const std::optional<QUuid>& g = buttons.at(i).groupID;
        if (g && groupIDs.contains(*g)) {
            if (!grouped.contains(*g))
                groupOrder.append(*g);
            grouped[*g].append(i);
        } else {
            loose[buttons.at(i).frame.y].append(i);
        }
    }

    QList<Row> rows;
    const auto byYThenX = [this](qsizetype a, qsizetype b) {
        const GridRect& fa = buttons.at(a).frame;
        const GridRect& fb = buttons.at(b).frame;
        return fa.y != fb.y ? fa.y < fb.y : fa.x < fb.x;
    };
    for (const QUuid& g : groupOrder) {
        Row row{.keys = grouped.value(g)};
        // Indices were gathered in ascending order, so the stable sort leaves keys at the same
        // position in the order of `buttons`.
        std::stable_sort(row.keys.begin(), row.keys.end(), byYThenX);
        // The first key after sorting has the smallest y, but the leftmost key may sit lower, so x
        // needs its own pass. Keys at x 10, y 0 and x 2, y 4 give the anchor x 2, y 0.
        row.anchorY = buttons.at(row.keys.first()).frame.y;
        row.anchorX = buttons.at(row.keys.first()).frame.x;
        for (qsizetype i : row.keys)
            row.anchorX = std::min(row.anchorX, buttons.at(i).frame.x);
        row.rank = *std::min_element(row.keys.begin(), row.keys.end());
        rows.append(row);
    }
    for (auto it = loose.cbegin(); it != loose.cend(); ++it) {
        Row row{.keys = it.value()};
        std::stable_sort(row.keys.begin(), row.keys.end(),
                         [this](qsizetype a, qsizetype b) { return buttons.at(a).frame.x < buttons.at(b).frame.x; });
        // The row is not empty, because an entry of `loose` is created by appending a key to it.
        row.anchorY = it.key();
        row.anchorX = buttons.at(row.keys.first()).frame.x;
        row.rank = *std::min_element(row.keys.begin(), row.keys.end());
        rows.append(row);
    }

    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.anchorY != b.anchorY)
            return a.anchorY < b.anchorY;
        if (a.anchorX != b.anchorX)
            return a.anchorX < b.anchorX;
        // Each index belongs to one row, so no two ranks are equal and the order is settled
        // without a stable sort.
        return a.rank < b.rank;
    });

    QList<QList<QUuid>> result;
    for (const Row& row : rows) {
        QList<QUuid> ids;
        for (qsizetype i : row.keys)
            ids.append(buttons.at(i).id);
        result.append(ids);
    }
    return result;
}
