/*
 * Draws the selection boxes and rubber band of the panel editor and turns a drag on a handle into
 * a resize. During a drag, ResizeHandle works out a new frame from the one it got through
 * setTarget and passes it to the overlay, which paints it instead of the stored frame. The release
 * clears that preview and gives the final frame to the model. The overlay reads the model's
 * selection and drag offset while painting, so a change there shows at its next repaint.
 */
#include "paneleditor/selectionboxes.h"

#include "panels/paneleditormodel.h"

#include <QMouseEvent>
#include <QPainter>

SelectionBoxesOverlay::SelectionBoxesOverlay(PanelEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The attribute also covers child widgets, so a ResizeHandle parented to this overlay would
    // get no mouse events.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionBoxesOverlay::setBoxes(const QList<Box>& boxes, double cell)
{
    m_boxes = boxes;
    m_cell = cell;
    update();
}

void SelectionBoxesOverlay::setMarquee(std::optional<QRectF> marquee)
{
    m_marquee = marquee;
    update();
}

void SelectionBoxesOverlay::setLive(const std::optional<GridRect>& live)
{
    m_live = live;
    update();
}

std::optional<QUuid> SelectionBoxesOverlay::resizableKey() const
{
    if (m_model.selection().size() != 1 || m_boxes.size() != 1 || m_boxes.first().unit.kind != PanelUnit::Kind::key)
        return std::nullopt;
    return m_boxes.first().unit.id;
}

// The preview applies to the resizable key alone; without one, the comparison with an id is false
// and the stored frame is used. The drag offset is added after the conversion from grid cells to
// points.
QRectF SelectionBoxesOverlay::boxRect(const Box& box) const
{
    const bool live = m_live && resizableKey() == box.unit.id;
    const QSizeF offset = m_model.dragOffset();
    return CanvasGeometry::pointRect(live ? *m_live : box.frame, m_cell).translated(offset.width(), offset.height());
}

// Anchor parts 0, 1 and 2 give the near edge, the middle and the far edge: with left 20 and width
// 60, x is 20, 50 or 80.
QPointF SelectionBoxesOverlay::handleCentre(const QRectF& box, CanvasGeometry::Anchor anchor)
{
    return {box.left() + box.width() * anchor[0] / 2.0, box.top() + box.height() * anchor[1] / 2.0};
}

void SelectionBoxesOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Box& box : std::as_const(m_boxes)) {
        const QRectF rect = boxRect(box);
        painter.setBrush(Qt::NoBrush);
        // A solid white line under the black dashes keeps the box visible on both dark and light
        // keys.
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(rect);
        QPen dashed(Qt::black, 1);
        dashed.setDashPattern({4, 3});
        painter.setPen(dashed);
        painter.drawRect(rect);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        for (const CanvasGeometry::Anchor& anchor : CanvasGeometry::anchors) {
            const QPointF centre = handleCentre(rect, anchor);
            painter.drawRect(QRectF(centre.x() - handleSide / 2, centre.y() - handleSide / 2, handleSide, handleSide));
        }
    }
    if (m_marquee) {
        const QColor accent = palette().color(QPalette::Highlight);
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        painter.setBrush(fill);
        painter.setPen(QPen(accent, 1));
        painter.drawRect(*m_marquee);
    }
}

ResizeHandle::ResizeHandle(PanelEditorModel& model, SelectionBoxesOverlay& overlay, CanvasGeometry::Anchor anchor,
                           QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_overlay(overlay)
    , m_anchor(anchor)
{
    // A part equal to 1 means the middle of a side, so {1, 0} gets the vertical cursor, {0, 0} and
    // {2, 2} the falling diagonal, and {2, 0} the rising one.
    const bool diagonal = anchor[0] != 1 && anchor[1] != 1;
    const bool falling = anchor[0] == anchor[1];
    setCursor(!diagonal ? (anchor[0] == 1 ? Qt::SizeVerCursor : Qt::SizeHorCursor)
                        : (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor));
    resize(int(SelectionBoxesOverlay::handleArea), int(SelectionBoxesOverlay::handleArea));
}

void ResizeHandle::setTarget(const QUuid& keyID, const GridRect& frame, double cell)
{
    m_keyID = keyID;
    m_frame = frame;
    m_cell = cell;
}

void ResizeHandle::mousePressEvent(QMouseEvent* event)
{
    // Global positions keep the measured distance independent of this widget's own place, even if
    // it moves during the drag.
    m_drag.press(event->globalPosition());
}

void ResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    // Neither a move nor the release changes m_frame, so conversion to whole cells does not add up
    // from one move to the next.
    if (const std::optional<QPointF> delta = m_drag.move(event->globalPosition()))
        m_overlay.setLive(CanvasGeometry::resized(m_frame, m_anchor, QSizeF(delta->x(), delta->y()), m_cell));
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<PointerDrag::Release> released = m_drag.release(event->globalPosition());
    if (!released || !released->dragged)
        return;
    const QPointF delta = released->delta;
    const GridRect result = CanvasGeometry::resized(m_frame, m_anchor, QSizeF(delta.x(), delta.y()), m_cell);
    // The preview goes first, so whatever setFrame sets off finds the overlay showing stored
    // frames again.
    m_overlay.setLive(std::nullopt);
    m_model.setFrame(m_keyID, result);
}
