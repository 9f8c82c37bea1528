/*
 * Draws a two-line tile and runs its owner's action. Clicks and dwells meet in activate, while the
 * checked state changes only through setOn, since the click's own toggle is overridden to do
 * nothing. Size hints, line breaking and painting share one font and one symbol width, so a change
 * to either affects all three.
 */
#include "paneleditor/inspectorbigbutton.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/symbolglyphs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr double padding = 6;
constexpr double spacing = 6;
constexpr double symbolSize = 13;
constexpr double cornerRadius = 6;

} // namespace

InspectorBigButton::InspectorBigButton(const QString& title, const std::optional<QString>& symbol, bool on,
                                       bool enabled, const QString& dwellID, std::function<void()> action,
                                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_action(std::move(action))
{
    setText(title);
    // Qt ignores setChecked on a button that is not checkable, so this comes first.
    setCheckable(true);
    setChecked(on);
    setEnabled(enabled);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    markDwellTarget(this, dwellID, "panel", 8);
    setAccessibleName(title);
    setToolTip(title);
    connect(this, &QAbstractButton::clicked, this, &InspectorBigButton::activate);
}

void InspectorBigButton::setMinimumTileHeight(int height)
{
    m_minimumHeight = height;
    // Tells the parent layout to ask for the size hint again, which now uses the new height.
    updateGeometry();
}

void InspectorBigButton::setOn(bool on)
{
    if (on != isChecked()) {
        setChecked(on);
        update();
    }
}

void InspectorBigButton::activate()
{
    // The action may rebuild the section and with it this tile.
    if (isEnabled() && m_action)
        m_action();
}

QFont InspectorBigButton::titleFont() const
{
    return hubFont(12, QFont::Medium);
}

double InspectorBigButton::leadingWidth() const
{
    // The symbol's slot is wider than its nominal size: 13 * 1.4 plus the gap of 6 gives 24.2
    // points.
    if (m_symbol)
        return symbolSize * 1.4 + spacing;
    return 0;
}

QStringList InspectorBigButton::linesFor(double width) const
{
    QStringList lines;
    QTextLayout layout(text(), titleFont());
    QTextOption option;
    // Breaks between words where possible and inside a word too long for the line, so a long word
    // cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Text after the second line is dropped without an ellipsis. An empty title may give fewer
    // lines, which the painter accepts.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A tile narrower than its padding and symbol would pass a negative width; one point is
        // the floor.
        line.setLineWidth(std::max(1.0, width));
        // Trimming removes the space left at a break, which would otherwise count in the measured
        // width.
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList InspectorBigButton::shownLines() const
{
    // Painting calls this too, so the lines reported here are the ones drawn.
    return linesFor(width() - 2 * padding - leadingWidth());
}

QSize InspectorBigButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const double w = 2 * padding + leadingWidth() + metrics.horizontalAdvance(text());
    // The width is for the title on a single line, up to 200 points; a longer title has to wrap.
    // The height reserves two lines plus 4 points even for a short title, so tiles with the same
    // minimum height match.
    return {int(std::ceil(std::min(w, 200.0))), std::max(m_minimumHeight, int(std::ceil(2 * metrics.height())) + 4)};
}

QSize InspectorBigButton::minimumSizeHint() const
{
    // Leaves 10 points for text: 12 + 24.2 + 10 gives 46 with a symbol, 22 without. The height
    // stays that of the hint, so a narrow tile still fits two lines.
    return {int(2 * padding + leadingWidth() + 10), sizeHint().height()};
}

void InspectorBigButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    p.fillPath(shape, isOn() ? HubDesignTokens::violet() : HubDesignTokens::violetSoft());

    // On takes precedence over disabled: a tile that is both keeps white text on the filled face.
    const QColor ink = isOn() ? QColor(Qt::white) : (isEnabled() ? HubDesignTokens::ink() : HubDesignTokens::ink3());
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QStringList lines = shownLines();
    double textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const double lead = leadingWidth();
    const double rowWidth = std::min(box.width() - 2 * padding, lead + textWidth);
    double x = box.center().x() - rowWidth / 2;
    if (m_symbol) {
        SymbolGlyphs::draw(p, *m_symbol, QRectF(x, box.top(), symbolSize * 1.4, box.height()), symbolSize, ink, true);
    }
    x += lead;
    p.setFont(font);
    p.setPen(ink);
    const double lineHeight = metrics.height();
    // Centres the block of lines vertically: in a tile 34 high with lines of 15, two lines start
    // at 2 and a single one at 9.5.
    double y = box.center().y() - lineHeight * double(lines.size()) / 2;
    const double textRoom = box.right() - padding - x;
    for (const QString& line : lines) {
        p.drawText(QRectF(x, y, textRoom, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   metrics.elidedText(line, Qt::ElideNone, textRoom));
        y += lineHeight;
    }
}
