#pragma once

#include "keyboard/chrome/chromegeometry.h"
#include "settings/designtokens.h"
#include "settings/themepreset.h"

#include <QAbstractButton>

class HoverAnimator;

// One chip of the AI chip row: an AI text chip ("reply", "rewrite", ...), the tone chip or a
// toolbar chip with an icon (emoji, panels). The row decides what it shows and whether it can
// act; the chip draws that and reports the pointer. It never takes keyboard focus.
class ChipButton final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { text, tone, toolbar };

    struct Face
    {
        QString title;
        QString symbol; // toolbar icon drawn as a symbol
        QString glyph;  // toolbar icon drawn as text (an emoji)
        bool interactive = true;
        bool active = false;        // toolbar: its window or panel is open
        bool scanHighlighted = false;
        double opacity = 1;
        ChromeGeometry::ChipMetrics metrics;
        DesignTokens::ThemePalette theme;
        KeyboardTypeface typeface = KeyboardTypeface::sfPro;
        bool reduceMotion = false;
        bool increaseContrast = false;
        friend bool operator==(const Face&, const Face&) = default;
    };

    ChipButton(Style style, QWidget* parent = nullptr);

    void setFace(const Face& face);
    [[nodiscard]] const Face& face() const { return m_face; }
    // The row's hovered chip: set by the row from hoverEntered()/hoverLeft().
    void setHovered(bool hovered);
    [[nodiscard]] bool isHovered() const;
    // Hovered and able to act: the look that fills, outlines and grows the chip.
    [[nodiscard]] bool isHoverHighlighted() const;
    [[nodiscard]] QSize sizeHint() const override;

    Q_INVOKABLE void dwellFire() { Q_EMIT dwellFired(); }

Q_SIGNALS:
    void hoverEntered();
    void hoverLeft();
    void dwellFired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    Style m_style;
    Face m_face;
    HoverAnimator* m_hover;
};
