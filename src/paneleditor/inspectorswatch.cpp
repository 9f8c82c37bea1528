/*
 * Paints a colour circle whose checked flag means "selected" and is set through setSelected(), not
 * by clicking. A click and a dwell both end in dwellFire(), which runs the action handed to the
 * constructor.
 */
#include "paneleditor/inspectorswatch.h"

#include "hub/kit/hubdesigntokens.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/panels/colorhexstring.h"
#include "keyboard/symbolglyphs.h"

#include <QPainter>

InspectorSwatch::InspectorSwatch(const std::optional<QString>& hex, const QString& name, const QString& dwellID,
                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_hex(hex), m_action(std::move(action))
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    markDwellTarget(this, dwellID, "panel", 8, true);
    setAccessibleName(name);
    setToolTip(name);
    connect(this, &QAbstractButton::clicked, this, &InspectorSwatch::dwellFire);
}

void InspectorSwatch::setSelected(bool selected)
{
    if (selected != isChecked()) {
        setChecked(selected);
        update();
    }
}

void InspectorSwatch::dwellFire()
{
    if (m_action)
        m_action();
}

void InspectorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, 18, 18);
    const auto colour = colorFromHexString(m_hex);
    p.setPen(Qt::NoPen);
    // A hex string that yields no colour is also painted in the canvas colour, but without the
    // half-filled glyph, which is kept for a swatch that has no hex at all.
    p.setBrush(colour.value_or(HubDesignTokens::canvas()));
    p.drawEllipse(circle);
    if (!m_hex)
        SymbolGlyphs::draw(p, QStringLiteral("circle.lefthalf.filled"), circle, 10, HubDesignTokens::ink3(), false);
    const bool selected = isSelected();
    const double line = selected ? 2.5 : 1;
    p.setPen(QPen(selected ? HubDesignTokens::violet() : HubDesignTokens::borderLight(), line));
    // The ring goes on last, over the fill and the glyph; clearing the brush keeps this second
    // ellipse from covering them.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
}
