/*
 * Paints the whole button itself and takes text, press, focus and enabled state from
 * QAbstractButton. The fill starts as tint and is then darkened or faded by state; symbol and
 * title are centred as one group, the title shortened when the width runs out. sizeHint and
 * paintEvent measure with the same font, set in the constructor.
 */
#include "accountviews/signinbutton.h"

#include "keyboard/symbolglyphs.h"

#include <QApplication>
#include <QFontMetrics>

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double symbolSize = 16;
constexpr double symbolGap = 8;

QFont labelFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

SignInButton::SignInButton(const QString& title, const QString& symbol, bool prominent, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_prominent(prominent)
{
    setText(title);
    setAccessibleName(title);
    setFont(labelFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor SignInButton::tint() const
{
    // Naming the Active group keeps the accent when the window loses focus.
    if (m_prominent)
        return palette().color(QPalette::Active, QPalette::Highlight);
    QColor gray(0x8E, 0x8E, 0x93);
    gray.setAlphaF(0.35);
    return gray;
}

QSize SignInButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Symbol and gap take 24 and the sides 32, so a title 150 wide asks for 206.
    const int width = qRound(symbolSize + symbolGap) + metrics.horizontalAdvance(text()) + 32;
    return {width, std::max(minimumHeight, metrics.height() + 20)};
}

void SignInButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint();
    if (isDown())
        fill = fill.darker(115);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, fill);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight).darker(130), 2));
        p.drawPath(shape);
    }

    QColor ink = m_prominent ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
    if (!isEnabled())
        ink.setAlphaF(0.5);
    const QFontMetricsF metrics(font());
    const bool hasSymbol = SymbolGlyphs::isKnown(m_symbol);
    // At a width of 300 with a symbol, 252 is left for the title. A title 99.4 wide takes 101, the
    // group 125, so the symbol starts at 87.5 and the title at 111.5. The extra 1 keeps rounding
    // from shortening a title that fits.
    const double room = width() - 24 - (hasSymbol ? symbolSize + symbolGap : 0);
    const double textWidth = std::min(std::ceil(metrics.horizontalAdvance(text())) + 1, room);
    const double total = (hasSymbol ? symbolSize + symbolGap : 0) + textWidth;
    double x = (width() - total) / 2;
    if (hasSymbol) {
        SymbolGlyphs::draw(p, m_symbol, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), symbolSize, ink);
        x += symbolSize + symbolGap;
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(text(), Qt::ElideRight, textWidth));
}
