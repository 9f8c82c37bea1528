/*
 * Draws a small round button by hand, either a chevron on a disc or a disc with a cross cut out of
 * it. The look decides both size and colours: setLook stores it, fixes the widget at sizeHint and
 * asks for a repaint, and paintEvent then works from the stored look and the widget's rectangle.
 */
#include "keyboard/chrome/emojipickersymbolbutton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

EmojiPickerSymbolButton::EmojiPickerSymbolButton(Symbol symbol, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setAccessibleName(accessibleName);
    setObjectName(QStringLiteral("chrome-") + accessibleName);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (symbol == Symbol::clear)
        setToolTip(accessibleName);
}

void EmojiPickerSymbolButton::setLook(const EmojiPickerLook& look)
{
    if (m_look == look)
        return;
    m_look = look;
    // sizeHint reads m_look, so the new look must be stored first. At scale 1.25 the clear mark
    // gets ceil(17.5) = 18 and a chevron 25.
    setFixedSize(sizeHint());
    update();
}

QSize EmojiPickerSymbolButton::sizeHint() const
{
    // Chevrons sit in a 20 × s circle; the clear mark is a 14 × s symbol.
    const int side = int(std::ceil((m_symbol == Symbol::clear ? 14 : 20) * m_look.scale));
    return {side, side};
}

void EmojiPickerSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = m_look.theme;
    const QRectF box(rect());
    const QPointF c = box.center();

    if (m_symbol == Symbol::clear) {
        // A filled circle with the cross cut out of it.
        QPainterPath circle;
        circle.addEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const double arm = box.width() * 0.2;
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(1.2, box.width() * 0.11));
        stroker.setCapStyle(Qt::RoundCap);
        QPainterPath cross;
        cross.moveTo(c + QPointF(-arm, -arm));
        cross.lineTo(c + QPointF(arm, arm));
        cross.moveTo(c + QPointF(arm, -arm));
        cross.lineTo(c + QPointF(-arm, arm));
        // Subtracting the stroked cross leaves a real hole, so the cross takes on whatever is
        // painted behind the button.
        p.fillPath(circle.subtracted(stroker.createStroke(cross)), withOpacity(theme.ink, 0.45));
        return;
    }

    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.keyFill, 0.7));
    p.drawEllipse(box);
    // The chevron at the size of an 11 × s semibold symbol.
    const double arm = 3.2 * m_look.scale;
    const double dir = m_symbol == Symbol::chevronLeft ? -1 : 1;
    QPen pen(withOpacity(theme.ink, 0.65), std::max(1.0, 1.6 * m_look.scale));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The tip moves half an arm towards the pointing side to keep the chevron centred: at scale 1
    // a right chevron has its tip at +1.6 and its ends at -1.6.
    const QPointF tip = c + QPointF(dir * arm * 0.5, 0);
    const QPointF polyline[] = {tip + QPointF(-dir * arm, -arm), tip, tip + QPointF(-dir * arm, arm)};
    p.drawPolyline(polyline, 3);
}
