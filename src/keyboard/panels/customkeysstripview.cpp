/*
 * Lays a panel's keys out on a grid that fills the widget and paints coloured group backdrops
 * behind them. The grid functions map cell frames to pixels from the current widget size, so keys
 * are placed again after a change of panel, scale or size, while backdrops are worked out at each
 * paint. setPanel() matches the existing caps to the new buttons by id and keeps m_caps in button
 * order. The caps are child widgets and paint themselves on top.
 */
#include "keyboard/panels/customkeysstripview.h"

#include "keyboard/panelgeometry.h"
#include "keyboard/panels/colorhexstring.h"
#include "keyboard/panels/customkeycapview.h"
#include "keyboard/panels/customkeyssession.h"
#include "keyboard/panels/groupbackdrop.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QPainter>

#include <algorithm>

namespace PanelGridLayout {

// The keyboard's own gaps, so the strip's keys line up with its keys.
double columnGap(double panelScale)
{
    return PanelGeometry::keyGap(panelScale);
}

double rowGap(double panelScale)
{
    return PanelGeometry::rowGap(panelScale);
}

QRectF keyRect(const GridRect& frame, QSizeF view, GridSize grid, double panelScale)
{
    const double gx = columnGap(panelScale);
    const double gy = rowGap(panelScale);
    // One extra gap is added because the last column has none after it. A width of 394 with a gap
    // of 6 and 10 columns gives a pitch of 40: each single key is 34 wide and the last spans 360
    // to 394.
    const double px = (view.width() + gx) / double(std::max<qint64>(grid.columns, 1));
    const double py = (view.height() + gy) / double(std::max<qint64>(grid.rows, 1));
    return {double(frame.x) * px, double(frame.y) * py, std::max(double(frame.width) * px - gx, 1.0),
            std::max(double(frame.height) * py - gy, 1.0)};
}

QRectF backdropRect(const GridRect& frame, QSizeF view, GridSize grid, double panelScale)
{
    const double gx = columnGap(panelScale) / 2;
    const double gy = rowGap(panelScale) / 2;
    // Half a gap on each side makes neighbouring backdrops meet without overlapping: with that
    // pitch, a group over columns 0 and 1 ends at 77, where one starting at column 2 begins.
    return keyRect(frame, view, grid, panelScale).adjusted(-gx, -gy, gx, gy);
}

} // namespace PanelGridLayout

CustomKeysStripView::CustomKeysStripView(CustomKeysSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Needed for the backdrops, whose fallback tint is the theme's accent; the caps listen for the
    // theme themselves.
    connect(&m_session.preferences(), &UserPreferences::themePresetChanged, this, qOverload<>(&QWidget::update));
}

void CustomKeysStripView::setPanel(const CustomPanel& panel, std::optional<GridSize> grid)
{
    if (m_panel == panel && m_grid == grid && m_caps.size() == panel.buttons.size())
        return;
    m_panel = panel;
    m_grid = grid;
    // Caps are kept by key id, so a key being clicked survives an edit of its neighbours; the
    // rest go later, as one of them may be firing right now.
    QHash<QUuid, CustomKeyCapView*> old;
    for (CustomKeyCapView* cap : std::as_const(m_caps))
        old.insert(cap->button().id, cap);
    m_caps.clear();
    for (const PanelButton& button : std::as_const(m_panel.buttons)) {
        // Taking removes the entry, so whatever is left in the hash after the loop is to be
        // dropped; an unknown id gives null.
        CustomKeyCapView* cap = old.take(button.id);
        if (cap) {
            cap->setButton(button);
        } else {
            cap = new CustomKeyCapView(m_session, button, this);
            // A new cap starts at scale 1, while kept ones already have the strip's scale.
            cap->setPanelScale(m_panelScale);
            // A child added to a parent that is already visible stays hidden until it is shown.
            cap->show();
        }
        m_caps.append(cap);
    }
    for (CustomKeyCapView* cap : std::as_const(old)) {
        // Deletion waits for the event loop, so the cap is hidden now to vanish at once.
        cap->hide();
        cap->deleteLater();
    }
    placeKeys();
    update();
}

void CustomKeysStripView::setPanelScale(double scale)
{
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    for (CustomKeyCapView* cap : std::as_const(m_caps))
        cap->setPanelScale(scale);
    placeKeys();
    update();
}

QList<CustomKeyCapView*> CustomKeysStripView::keyCaps() const
{
    return m_caps;
}

GridSize CustomKeysStripView::grid() const
{
    // An explicit grid overrides the panel's own size; both sides are at least 1 for callers that
    // divide by them.
    const GridSize g = m_grid.value_or(m_panel.size);
    return {std::max<qint64>(g.columns, 1), std::max<qint64>(g.rows, 1)};
}

void CustomKeysStripView::placeKeys()
{
    const QSizeF view(size());
    // Keys far outside the grid (a hand-edited file) stay far outside, in pixels a widget takes.
    constexpr double reach = 1e6;
    for (CustomKeyCapView* cap : std::as_const(m_caps)) {
        const QRectF mapped = PanelGridLayout::keyRect(cap->button().frame, view, grid(), m_panelScale);
        // The clamp comes before rounding, since a double beyond the range of int has no defined
        // conversion.
        const QRectF r(std::clamp(mapped.left(), -reach, reach), std::clamp(mapped.top(), -reach, reach),
                       std::min(mapped.width(), reach), std::min(mapped.height(), reach));
        const int left = qRound(r.left());
        const int top = qRound(r.top());
        // The size comes from the rounded edges, not from a rounded width: 10.4 to 44.6 becomes 10
        // to 45, so the right edge stays within half a pixel of its true place.
        cap->setGeometry(left, top, std::max(1, qRound(r.right()) - left), std::max(1, qRound(r.bottom()) - top));
    }
}

QList<CustomKeysStripView::Backdrop> CustomKeysStripView::backdrops() const
{
    QList<Backdrop> list;
    const auto& prefs = m_session.preferences();
    const QColor fallback = DesignTokens::palette(prefs.themePreset(), prefs).accent;
    for (const PanelGroup& group : m_panel.groups) {
        // A group without a colour gets no backdrop, but one whose colour text can't be read still
        // gets one in the accent colour.
        if (!group.colorHex)
            continue;
        const auto frame = m_panel.frameOfGroup(group.id);
        if (!frame)
            continue;
        list.append({group.id, PanelGridLayout::backdropRect(*frame, QSizeF(size()), grid(), m_panelScale),
                     colorFromHexString(group.colorHex).value_or(fallback)});
    }
    return list;
}

void CustomKeysStripView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const Backdrop& backdrop : backdrops()) {
        // A backdrop carries only the group's id, so the group is looked up again; an empty group
        // stands in if the lookup gives null.
        const PanelGroup* group = m_panel.group(backdrop.groupID);
        GroupBackdrop{group ? *group : PanelGroup{}, backdrop.rect, backdrop.tint, {}}.draw(painter);
    }
}

void CustomKeysStripView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Key positions depend on the widget's size, so each resize maps the whole grid again.
    placeKeys();
}
