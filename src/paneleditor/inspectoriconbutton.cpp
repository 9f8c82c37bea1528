/*
 * Keeps selection and activation apart: the checked flag is used purely as the selected state, and
 * since the header leaves nextCheckState() empty, a click runs the action without toggling
 * anything. The owner calls setSelected() to change what is shown. Clicks are routed through
 * dwellFire(), so pointer and dwell share one path, and paintEvent() derives face, ink and glyph
 * size from the look and state.
 */
#include "paneleditor/inspectoriconbutton.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/symbolglyphs.h"

#include <QPainter>
#include <QPainterPath>

InspectorIconButton::InspectorIconButton(Look look, const std::optional<QString>& symbol, const QString& dwellID,
                                         const QString& accessibleName, std::function<void()> action,
                                         QWidget* parent)
    : QAbstractButton(parent), m_look(look), m_symbol(symbol), m_action(std::move(action))
{
    // Without this, setChecked() would have no effect and the selection could not be stored.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    markDwellTarget(this, dwellID, "panel", 8);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    connect(this, &QAbstractButton::clicked, this, &InspectorIconButton::dwellFire);
}

void InspectorIconButton::setFallbackText(const QString& text)
{
    m_fallback = text;
    update();
}

void InspectorIconButton::setSelected(bool selected)
{
    if (selected != isChecked()) {
        setChecked(selected);
        update();
    }
}

QSize InspectorIconButton::sizeHint() const
{
    switch (m_look) {
    case Look::cell: return {32, 32};
    case Look::step: return {30, 30};
    case Look::plain: return {28, 28};
    }
    return {28, 28};
}

void InspectorIconButton::dwellFire()
{
    // Disabled buttons emit no clicked(), but dwellFire() can be invoked directly, so it tests
    // again. Calling an empty std::function would throw.
    if (isEnabled() && m_action)
        m_action();
}

void InspectorIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the outline inside the widget: at 32 wide the path runs from 0.5
    // to 31.5, and its 1-wide stroke covers 0 to 32.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    QColor ink = HubDesignTokens::ink();
    double size = 14;
    bool bold = false;
    switch (m_look) {
    case Look::cell:
        if (isSelected()) {
            p.fillPath(shape, HubDesignTokens::violetSoft());
            ink = HubDesignTokens::violet();
        }
        p.strokePath(shape, QPen(isSelected() ? HubDesignTokens::violet() : HubDesignTokens::borderLight(), 1));
        break;
    case Look::step:
        p.fillPath(shape, HubDesignTokens::violetSoft());
        ink = isEnabled() ? HubDesignTokens::ink() : HubDesignTokens::ink3();
        size = 13;
        bold = true;
        break;
    case Look::plain:
        ink = isEnabled() ? HubDesignTokens::ink2() : HubDesignTokens::ink3();
        size = 15;
        break;
    }
    if (m_symbol && !m_symbol->isEmpty() && SymbolGlyphs::isKnown(*m_symbol)) {
        SymbolGlyphs::draw(p, *m_symbol, QRectF(rect()), size, ink, bold);
    } else {
        // A symbol that has no known glyph is written out by name; the fallback text serves a
        // missing or empty symbol.
        const QString text = m_symbol && !m_symbol->isEmpty() ? *m_symbol : m_fallback;
        p.setFont(hubFont(10, QFont::DemiBold));
        p.setPen(ink);
        p.drawText(QRectF(rect()), Qt::AlignCenter, text);
    }
}
