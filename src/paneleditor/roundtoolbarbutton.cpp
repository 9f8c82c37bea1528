/*
 * Paints a toolbar button as a round disc with a symbol and a caption below it. setLook() and
 * setOn() store the state and ask for a repaint, and paintEvent() draws from that state. The
 * caption also sets the width, so sizeHint() measures it in the font used for painting.
 */
#include "paneleditor/roundtoolbarbutton.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/symbolglyphs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double circle = 38;
constexpr double captionGap = 4;
constexpr double minimumButtonWidth = 52;

QFont captionFont()
{
    return hubFont(10.5);
}
} // namespace

RoundToolbarButton::RoundToolbarButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
{
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setLook(title, symbol);
}

void RoundToolbarButton::setLook(const QString& title, const QString& symbol, const std::optional<QString>& help)
{
    m_title = title;
    m_symbol = symbol;
    markDwellTarget(this, QStringLiteral("panel-editor-") + title, "panel", 8);
    setAccessibleName(title);
    setText(title);
    setToolTip(help.value_or(title));
    // The preferred width depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void RoundToolbarButton::setOn(std::optional<bool> on)
{
    m_on = on;
    // Comes before setChecked(), which Qt ignores on a button that is not checkable. Without a
    // value the button is a plain one with no on or off state.
    setCheckable(on.has_value());
    setChecked(on.value_or(false));
    setAccessibleDescription(on ? (*on ? QStringLiteral("On") : QStringLiteral("Off")) : QString());
    update();
}

QSize RoundToolbarButton::sizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    // A caption 60 wide gives 64, while one 40 wide gives 44 and is raised to 52.
    const double width = std::max(minimumButtonWidth, metrics.horizontalAdvance(m_title) + 4);
    return {int(std::ceil(width)), int(std::ceil(circle + captionGap + metrics.height()))};
}

void RoundToolbarButton::dwellFire()
{
    if (isEnabled())
        click();
}

void RoundToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours follow m_on, not Qt's checked state, which a click on a checkable button flips
    // by itself.
    const bool on = m_on.value_or(false);
    const bool enabled = isEnabled();
    // The outline is 1 wide and centred on the edge, so a disc of 37 starting at 0.5 covers
    // exactly 0 to 38 in height. In a button 52 wide it starts at x = 7.
    const QRectF disc((width() - circle) / 2, 0.5, circle - 1, circle - 1);
    painter.setPen(QPen(HubDesignTokens::borderLight(), 1));
    painter.setBrush(on ? palette().color(QPalette::Highlight) : HubDesignTokens::canvas());
    painter.drawEllipse(disc);
    const QColor iconColour = on ? QColor(Qt::white) : enabled ? HubDesignTokens::ink() : HubDesignTokens::ink3();
    SymbolGlyphs::draw(painter, m_symbol, disc, 15, iconColour, false);

    painter.setFont(captionFont());
    painter.setPen(enabled ? HubDesignTokens::ink2() : HubDesignTokens::ink3());
    const QRectF caption(0, circle + captionGap, width(), height() - circle - captionGap);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title);
}
