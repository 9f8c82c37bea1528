/*
 * Shows the panel being edited as a grid: paper, outlines and group boxes are painted, while keys,
 * tags, selection boxes and resize handles are child widgets on top. setGrid() fixes the scale and
 * widget size, and refresh() places the children again from the model. Positions held in cells
 * become points through m_cell, which painting, placing and mouse handling share. Mouse events
 * that reach the grid itself either clear the selection or draw a rubber band that selects.
 */
#include "paneleditor/panelcanvasgrid.h"

#include "hub/kit/hubdesigntokens.h"
#include "keyboard/panels/colorhexstring.h"
#include "keyboard/panels/groupbackdrop.h"
#include "paneleditor/backdroptag.h"
#include "paneleditor/canvasgeometry.h"
#include "paneleditor/canvaskey.h"
#include "paneleditor/selectionboxes.h"
#include "panels/paneleditormodel.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Works on a copy, so the caller's accent colour stays as it was for the next use.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

PanelCanvasGrid::PanelCanvasGrid(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_overlay(new SelectionBoxesOverlay(model, this))
{
    setObjectName(QStringLiteral("panel-editor-grid"));
    // Each anchor gets one lasting handle. Without hide() the handles would appear along with the
    // grid, before placeBoxes() has given them a position and target.
    for (size_t i = 0; i < m_handles.size(); ++i) {
        m_handles[i] = new ResizeHandle(model, *m_overlay, CanvasGeometry::anchors[i], this);
        m_handles[i]->hide();
    }
}

// Sizes are rounded up so the last cell is not cut off: 10 columns of 12.35 points need 123.5,
// giving a width of 124. The fields are set first because refresh() places everything by m_cell.
void PanelCanvasGrid::setGrid(GridSize drawn, double cell)
{
    m_drawn = drawn;
    m_cell = cell;
    setFixedSize(int(std::ceil(double(drawn.columns) * cell)), int(std::ceil(double(drawn.rows) * cell)));
    refresh();
}

// The order sets the stacking: keys are raised first, new tags land above them, then the overlay
// is raised and the handles last, which keeps the handles within reach of the mouse.
void PanelCanvasGrid::refresh()
{
    placeKeys();
    placeTags();
    placeBoxes();
    update();
}

void PanelCanvasGrid::resizeEvent(QResizeEvent*)
{
    // Covering the whole grid gives the overlay the same coordinates as the grid, so boxes and
    // marquee need no offset.
    m_overlay->setGeometry(rect());
}

// Follows the panel's button order, since the hash has none of its own, and skips buttons that
// have no widget yet.
QList<CanvasKey*> PanelCanvasGrid::keys() const
{
    QList<CanvasKey*> result;
    for (const PanelButton& b : m_model.selectedPanel().buttons)
        if (CanvasKey* k = m_keys.value(b.id))
            result.append(k);
    return result;
}

CanvasKey* PanelCanvasGrid::key(const QUuid& id) const
{
    return m_keys.value(id);
}

QList<ResizeHandle*> PanelCanvasGrid::handles() const
{
    QList<ResizeHandle*> shown;
    // isHidden() tells whether a handle itself was hidden, so the answer also holds while the grid
    // is not on screen.
    for (ResizeHandle* h : m_handles)
        if (!h->isHidden())
            shown.append(h);
    return shown;
}

// Uses the panel's own size, which is separate from the drawn grid: 10 by 4 cells at 12 points
// give 120 by 48.
std::optional<QRectF> PanelCanvasGrid::sizeOutline() const
{
    const CustomPanel& panel = m_model.selectedPanel();
    if (panel.kind != PanelKind::keyboardStrip)
        return std::nullopt;
    return QRectF(0, 0, double(panel.size.columns) * m_cell, double(panel.size.rows) * m_cell);
}

std::optional<QRectF> PanelCanvasGrid::scopeFrame() const
{
    if (!m_model.scope())
        return std::nullopt;
    const std::optional<GridRect> frame = m_model.selectedPanel().frameOfGroup(*m_model.scope());
    if (!frame)
        return std::nullopt;
    return CanvasGeometry::pointRect(*frame, m_cell).adjusted(-4, -4, 4, 4);
}

// Reuses widgets by button id. With A, B and C on screen and a panel of A, C and D, A and C are
// taken out of m_keys, D is created, and B is left over to be removed.
void PanelCanvasGrid::placeKeys()
{
    const CustomPanel& panel = m_model.selectedPanel();
    const DesignTokens::ThemePalette theme = DesignTokens::palette(m_preferences.themePreset(), m_preferences);
    QSet<QUuid> inScope;
    if (m_model.scope())
        for (const PanelButton& b : panel.members(*m_model.scope()))
            inScope.insert(b.id);

    QHash<QUuid, CanvasKey*> kept;
    for (const PanelButton& b : panel.buttons) {
        // A repeated id gets one widget, for its first button. A second one would replace the
        // first in the hash and leave it on screen untracked.
        if (kept.contains(b.id))
            continue;
        CanvasKey* view = m_keys.take(b.id);
        if (!view)
            view = new CanvasKey(m_model, m_preferences, this);
        // The last argument is true just for keys outside the entered group; with no scope it is
        // false throughout.
        view->setButton(b, m_cell, theme, m_model.scope() && !inScope.contains(b.id));
        view->show();
        // Raising in panel order puts later buttons above earlier ones, even when reused widgets
        // were stacked differently.
        view->raise();
        kept.insert(b.id, view);
    }
    // A key may be going away while it handles its own mouse release.
    for (CanvasKey* gone : std::as_const(m_keys)) {
        gone->hide();
        gone->deleteLater();
    }
    m_keys = kept;
}

// Tags are rebuilt on each call. A tag's click runs selectGroup(), so removal is deferred in case
// that leads back here while the tag is still handling it.
void PanelCanvasGrid::placeTags()
{
    for (const QPointer<QAbstractButton>& tag : std::as_const(m_tags)) {
        if (tag) {
            tag->hide();
            tag->deleteLater();
        }
    }
    m_tags.clear();
    const CustomPanel& panel = m_model.selectedPanel();
    for (const PanelGroup& g : panel.groups) {
        if (!g.colorHex)
            continue;
        const std::optional<GridRect> frame = panel.frameOfGroup(g.id);
        if (!frame)
            continue;
        // The 2 point margin must match the one in paintEvent(), or the tag would not sit on its
        // painted box. The action holds a copy of the id because the tag outlives this loop.
        GroupBackdrop backdrop{g, CanvasGeometry::pointRect(*frame, m_cell).adjusted(-2, -2, 2, 2), {},
                               [model = &m_model, id = g.id] { model->selectGroup(id); }};
        auto* tag = new BackdropTag(backdrop, this);
        tag->setGeometry(backdrop.tagRect().toAlignedRect());
        tag->show();
        m_tags.append(tag);
    }
}

void PanelCanvasGrid::placeBoxes()
{
    const CustomPanel& panel = m_model.selectedPanel();
    QList<SelectionBoxesOverlay::Box> boxes;
    for (const PanelUnit& unit : m_model.selectedUnits())
        if (const std::optional<GridRect> frame = panel.frameOf(unit))
            boxes.append({unit, *frame});
    // The boxes go in before resizableKey() is asked, so its answer concerns the current
    // selection.
    m_overlay->setBoxes(boxes, m_cell);
    m_overlay->raise();

    const std::optional<QUuid> resizable = m_overlay->resizableKey();
    for (ResizeHandle* handle : m_handles) {
        if (!resizable) {
            handle->hide();
            continue;
        }
        // boxes.first() relies on a resizable key implying at least one box.
        const QRectF box = m_overlay->boxRect(boxes.first());
        const QPointF centre = SelectionBoxesOverlay::handleCentre(box, handle->anchor());
        const double half = SelectionBoxesOverlay::handleArea / 2;
        // move() takes the top left corner, so half the handle's area comes off its centre.
        handle->move(int(std::round(centre.x() - half)), int(std::round(centre.y() - half)));
        handle->setTarget(*resizable, boxes.first().frame, m_cell);
        handle->show();
        handle->raise();
    }
}

void PanelCanvasGrid::paintPaper(QPainter& painter) const
{
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), QColor::fromRgbF(0.97f, 0.985f, 1.0f));
    QPainterPath minor;
    QPainterPath major;
    // The count includes the closing line: 8 columns draw 9 lines, of which 0, 4 and 8 are major.
    // Four cells make one key unit.
    for (qint64 i = 0; i <= m_drawn.columns; ++i) {
        QPainterPath& path = i % 4 == 0 ? major : minor;
        path.moveTo(double(i) * m_cell, 0);
        path.lineTo(double(i) * m_cell, h);
    }
    for (qint64 j = 0; j <= m_drawn.rows; ++j) {
        QPainterPath& path = j % 4 == 0 ? major : minor;
        path.moveTo(0, double(j) * m_cell);
        path.lineTo(w, double(j) * m_cell);
    }
    // Minor lines go first so that the major ones stay on top where they cross.
    painter.strokePath(minor, QPen(QColor::fromRgbF(0.45f, 0.78f, 0.90f, 0.35f), 0.5));
    painter.strokePath(major, QPen(QColor::fromRgbF(0.72f, 0.55f, 0.92f, 0.55f), 0.8));
}

void PanelCanvasGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPaper(painter);
    const QColor accent = palette().color(QPalette::Highlight);

    if (const std::optional<QRectF> outline = sizeOutline()) {
        QPen pen(withAlpha(accent, 0.5), 1);
        pen.setDashPattern({6, 4});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The one point pen is centred on its path, so the half point inset keeps the stroke
        // inside the outline.
        painter.drawRect(outline->adjusted(0.5, 0.5, -0.5, -0.5));
    }

    const CustomPanel& panel = m_model.selectedPanel();
    for (const PanelGroup& g : panel.groups) {
        if (!g.colorHex)
            continue;
        const std::optional<GridRect> frame = panel.frameOfGroup(g.id);
        if (!frame)
            continue;
        // A colour that cannot be parsed falls back to violet, so the group still shows a box.
        const QColor tint = colorFromHexString(g.colorHex).value_or(HubDesignTokens::violet());
        // The empty action is enough because this backdrop is just painted; clicks belong to the
        // tag made in placeTags().
        GroupBackdrop backdrop{g, CanvasGeometry::pointRect(*frame, m_cell).adjusted(-2, -2, 2, 2), tint,
                               [] {}};
        backdrop.draw(painter);
    }

    if (const std::optional<QRectF> frame = scopeFrame()) {
        QPainterPath shape;
        shape.addRoundedRect(*frame, 4, 4);
        painter.fillPath(shape, withAlpha(accent, 0.06));
        QPen pen(withAlpha(accent, 0.6), 1.5);
        // Qt counts dashes in pen widths, so dividing by 1.5 gives 2 points on and 3 off.
        pen.setDashPattern({2 / 1.5, 3 / 1.5});
        painter.strokePath(shape, pen);
    }
}

// Needs a stored press point. Dragging up or left still gives a positive size: from (50, 40) to
// (20, 70) the result starts at (20, 40) and measures 30 by 30.
QRectF PanelCanvasGrid::marqueeTo(QPointF point) const
{
    const QPointF start = *m_pressPoint;
    return QRectF(std::min(start.x(), point.x()), std::min(start.y(), point.y()), std::abs(point.x() - start.x()),
                  std::abs(point.y() - start.y()));
}

void PanelCanvasGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    m_banding = false;
}

void PanelCanvasGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressPoint)
        return;
    const QPointF delta = event->position() - *m_pressPoint;
    // The threshold applies until the band starts; after that, moving back near the start does not
    // turn the drag into a click.
    if (!m_banding && std::hypot(delta.x(), delta.y()) < rubberBandThreshold)
        return;
    m_banding = true;
    m_overlay->setMarquee(marqueeTo(event->position()));
}

void PanelCanvasGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressPoint)
        return;
    // Must come before the reset, since marqueeTo() reads m_pressPoint.
    const QRectF band = marqueeTo(event->position());
    const bool banding = m_banding;
    m_pressPoint.reset();
    m_banding = false;
    // A press without a drag clears the selection and leaves the entered group. No marquee was
    // set, so none needs removing.
    if (!banding) {
        m_model.setSelection({});
        m_model.setScope(std::nullopt);
        return;
    }
    // Converts points to cells and keeps fractions: at 12 points a cell, a band from x 24 with
    // width 30 becomes 2 and 2.5.
    const QRectF inCells(band.x() / m_cell, band.y() / m_cell, band.width() / m_cell, band.height() / m_cell);
    m_model.selectInBox(inCells, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    m_overlay->setMarquee(std::nullopt);
}
