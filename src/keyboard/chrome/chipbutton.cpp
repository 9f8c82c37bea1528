/*
 * Sizes and paints one chip from a face value handed in by its owner. The chip keeps no rules of
 * its own about hover: pointer events go out as signals, and the owner answers with setHovered(),
 * which runs the animation that repaints the chip. The width reserved by sizeHint() and the
 * content laid out in paintEvent() use the same font and the same icon and chevron sums, so a
 * change to one needs the same change in the other.
 */
#include "keyboard/chrome/chipbutton.h"

#include "keyboard/chrome/chromeglyphs.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/hoveranimator.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ChipButton::ChipButton(Style style, QWidget* parent) : QAbstractButton(parent), m_style(style), m_hover(new HoverAnimator(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

void ChipButton::setFace(const Face& face)
{
    // The row sets every chip's face after each key; an unchanged chip is not repainted.
    if (face == m_face)
        return;
    const bool resize = face.title != m_face.title || face.metrics.fontSize != m_face.metrics.fontSize
        || face.metrics.paddingH != m_face.metrics.paddingH || face.typeface != m_face.typeface;
    // Must come before the resize, since sizeHint() reads the title, font and metrics from m_face.
    m_face = face;
    if (resize) {
        setFixedSize(sizeHint());
        updateGeometry();
    }
    update();
}

void ChipButton::setHovered(bool hovered)
{
    m_hover->setHovering(hovered, m_face.reduceMotion);
}

bool ChipButton::isHovered() const
{
    return m_hover->isHovering();
}

bool ChipButton::isHoverHighlighted() const
{
    return m_hover->isHovering() && m_face.interactive;
}

QFont ChipButton::titleFont() const
{
    return DesignTokens::globalFont(m_face.metrics.fontSize, QFont::DemiBold, m_face.typeface);
}

QSize ChipButton::sizeHint() const
{
    const auto& m = m_face.metrics;
    const QFontMetricsF fm(titleFont());
    double content = fm.horizontalAdvance(m_face.title);
    double height = fm.height();
    if (m_style == Style::tone) {
        // The gap of 4 plus the chevron, which is 9 wide at font size 12, so a tone chip of that
        // size gains 13.
        content += 4 + m.fontSize / 12 * 9;
    } else if (m_style == Style::toolbar) {
        // Reserves the emoji icon's size, one point more than a symbol's, so the chip keeps its
        // width whichever icon it shows.
        content += 4 + m.fontSize + 1;
        height = std::max(height, m.fontSize + 1);
    }
    return {int(std::ceil(content + 2 * m.paddingH)), int(std::ceil(height + 2 * m.paddingV))};
}

void ChipButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    Q_EMIT hoverEntered();
}

void ChipButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT hoverLeft();
}

void ChipButton::paintEvent(QPaintEvent*)
{
    const auto& f = m_face;
    const auto& theme = f.theme;
    const auto& m = f.metrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(f.opacity);

    // Hover counts only while the chip can act; the animation follows the pointer.
    const double h = f.interactive ? m_hover->progress() : 0.0;
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(1 + 0.01 * h, 1 + 0.01 * h);
    p.translate(-centre);

    // The inset of 1 leaves room for outlines, which are centred on the path and so reach half
    // their width outside it.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, m.corner, m.corner);
    const bool toolbar = m_style == Style::toolbar;
    // An active toolbar chip shows the full highlight without the pointer, yet doesn't grow,
    // because the scaling above uses h alone.
    const double highlight = toolbar && f.active ? 1.0 : h;
    const QColor rest = withOpacity(theme.keyFill, 0.94);
    const QColor lit = withOpacity(theme.keyPressedFill, toolbar ? 0.65 : 0.55);
    p.fillPath(shape, blendColors(rest, lit, highlight));
    if (highlight > 0) {
        const QColor outline = toolbar ? withOpacity(theme.accent, 0.45 * highlight) : withOpacity(theme.ink, 0.24 * highlight);
        p.setPen(QPen(outline, toolbar && f.active ? 1.6 : 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

    // Content: icon, title, chevron, centred with 4 points between them.
    const QFont font = titleFont();
    const QFontMetricsF fm(font);
    const double titleWidth = fm.horizontalAdvance(f.title);
    const double iconSize = m.fontSize + (f.glyph.isEmpty() ? 0 : 1);
    double contentWidth = titleWidth;
    if (toolbar)
        contentWidth += iconSize + 4;
    const double chevron = m.fontSize / 12 * 9;
    if (m_style == Style::tone)
        contentWidth += 4 + chevron;
    // The start is worked out from the whole content width; x then moves right past each part as
    // it is drawn.
    double x = box.center().x() - contentWidth / 2;
    const double cy = box.center().y();
    if (toolbar) {
        const QRectF iconBox(x, cy - iconSize / 2, iconSize, iconSize);
        if (!f.glyph.isEmpty()) {
            QFont emoji = font;
            emoji.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
            // Qt rejects a pixel size of 0 or less, hence the floor of 1.
            emoji.setPixelSize(std::max(1, qRound(iconSize)));
            p.setFont(emoji);
            p.setPen(theme.ink);
            // Growing the box equally on all sides keeps the emoji centred and gives it room if it
            // is drawn larger than its nominal size, as drawText() clips to the rectangle.
            p.drawText(iconBox.adjusted(-4, -4, 4, 4), Qt::AlignCenter, f.glyph);
        } else {
            ChromeGlyphs::draw(p, f.symbol, iconBox, iconSize * 0.85, theme.ink, 1.5);
        }
        x += iconSize + 4;
    }
    p.setFont(font);
    p.setPen(theme.ink);
    p.drawText(QRectF(x, box.top(), titleWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, f.title);
    x += titleWidth + 4;
    if (m_style == Style::tone)
        ChromeGlyphs::draw(p, u"chevron.down", QRectF(x, cy - chevron / 2, chevron, chevron), chevron * 0.8,
                           withOpacity(theme.ink, 0.72), 1.5);

    if (toolbar && f.scanHighlighted) {
        // Undoes the face's opacity so that the scan border stays at full strength on a dimmed
        // chip. It is drawn last, over the hover or active outline.
        p.setOpacity(1);
        p.setPen(QPen(theme.focusAccent, f.increaseContrast ? 4.5 : 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}
