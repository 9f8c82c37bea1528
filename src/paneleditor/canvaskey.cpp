/*
 * Places and paints one key of the canvas and turns mouse input into calls on the shared model.
 * setButton takes the key's frame, cell size and palette and derives the exact face rectangle,
 * which painting then uses. During a drag the offset lives in the model, so each selected key
 * picks it up at its next setButton; the key's frame stays as it was until the release turns the
 * distance into a nudge.
 */
#include "paneleditor/canvaskey.h"

#include "keyboard/chrome/chromelook.h"
#include "keyboard/panels/customkeyface.h"
#include "paneleditor/canvasgeometry.h"
#include "panels/paneleditormodel.h"
#include "settings/userpreferences.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

CanvasKey::CanvasKey(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(model)
    , m_preferences(preferences)
{
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    // Reached only by assistive tools: the mouse is handled below.
    connect(this, &QAbstractButton::clicked, this, &CanvasKey::dwellFire);
}

QString CanvasKey::accessibilityName(const PanelButtonStyle& style)
{
    if (!style.name.isEmpty())
        return style.name;
    if (style.symbol && !style.symbol->isEmpty())
        return *style.symbol;
    return QStringLiteral("Untitled key");
}

bool CanvasKey::isSelected() const
{
    return m_model.selection().contains(m_button.id);
}

void CanvasKey::setButton(const PanelButton& button, double cell, const DesignTokens::ThemePalette& theme, bool faded)
{
    // The identifier depends on the key alone, so it is renewed only when the widget gets another
    // key. The comparison has to come before m_button is overwritten.
    if (button.id != m_button.id)
        markDwellTarget(this, QStringLiteral("panel-editor-key-") + button.id.toString(QUuid::WithoutBraces).toUpper(),
                        "panel", 8);
    m_button = button;
    m_theme = theme;
    m_cell = cell;
    m_faded = faded;
    setAccessibleName(accessibilityName(button.style));
    setChecked(isSelected());

    const QRectF cells = CanvasGeometry::pointRect(button.frame, cell);
    const QSizeF offset = isSelected() ? m_model.dragOffset() : QSizeF(0, 0);
    // The inset comes off both sides: a key 4 cells wide at column 2 with a cell of 10 spans 20 to
    // 60, and its face 21.5 to 58.5. Very small keys keep a face of 2 points.
    m_face = QRectF(cells.x() + inset + offset.width(), cells.y() + inset + offset.height(),
                    std::max(2.0, cells.width() - 2 * inset), std::max(2.0, cells.height() - 2 * inset));
    // The widget covers every pixel the face touches. QRect includes its bottom right corner,
    // hence the - 1: a face from 21.5 to 58.5 gives pixels 21 to 58.
    const QRect outer(QPoint(int(std::floor(m_face.left())), int(std::floor(m_face.top()))),
                      QPoint(int(std::ceil(m_face.right())) - 1, int(std::ceil(m_face.bottom())) - 1));
    setGeometry(outer);
    update();
}

QRectF CanvasKey::faceRect() const
{
    return m_face;
}

void CanvasKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_faded)
        painter.setOpacity(0.35);
    CustomKeyFace face;
    face.style = m_button.style;
    face.theme = m_theme;
    // A cell of 7 draws the face at 0.7; cells above 10 do not enlarge it further.
    face.scale = std::min(m_cell / 10.0, 1.0);
    face.fontScale = m_preferences.themeFontScale();
    face.typeface = m_preferences.keyboardTypeface();
    face.edged = true;
    // Subtracting the whole-pixel origin keeps the fraction, so a face at 21.5 in a widget at 21
    // is painted from 0.5.
    face.draw(painter, m_face.translated(-QPointF(geometry().topLeft())));
}

void CanvasKey::dwellFire()
{
    // Passes false where a mouse click passes the state of Shift, so this path never asks to
    // extend the selection.
    m_model.select(m_button.id, false);
}

void CanvasKey::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget, so the canvas behind the key can handle
        // other buttons.
        event->ignore();
        return;
    }
    m_drag.press(event->globalPosition());
}

void CanvasKey::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<QPointF> delta = m_drag.move(event->globalPosition());
    if (!delta)
        return;
    // Dragging an unselected key drags its unit alone.
    if (!isSelected())
        m_model.select(m_button.id, false);
    m_model.setDragOffset(QSizeF(delta->x(), delta->y()));
}

void CanvasKey::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<PointerDrag::Release> released = m_drag.release(event->globalPosition());
    if (!released)
        return;
    const QPointF delta = released->delta;
    const double cell = m_cell;
    if (!released->dragged) {
        m_model.select(m_button.id, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    // This widget may be rebuilt by what follows; nothing of it is read afterwards.
    PanelEditorModel& model = m_model;
    // The offset is cleared before the frames change; otherwise a key placed in between would show
    // its new frame plus the drag distance. With a cell of 10, a drag of 26 points nudges by 3
    // cells and one of 4 points by none.
    model.setDragOffset(QSizeF(0, 0));
    model.nudge(CanvasGeometry::cells(delta.x(), cell), CanvasGeometry::cells(delta.y(), cell));
}

void CanvasKey::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so that
    // press never starts a drag.
    m_drag.cancel();
    m_model.enterGroup(m_button.id);
}
