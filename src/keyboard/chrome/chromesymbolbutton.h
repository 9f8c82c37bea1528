#pragma once

#include <QAbstractButton>
#include <QColor>

class HoverAnimator;

// The header bar's round-cornered symbol button (close, minimize, options): 40 × 36 × panel
// scale, filled with its foreground at 0.18 opacity and grown by 3 % while hovered. It never
// takes keyboard focus. Object name "chrome-" + the accessible name, its dwell identifier; a
// dwell fires it like a click.
class ChromeSymbolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    struct Style
    {
        QColor foreground;
        QColor glyphColor;
        double panelScale = 1;
        double glyphScale = 1; // panelScale × themeFontScale
        bool reduceMotion = false;
        friend bool operator==(const Style&, const Style&) = default;
    };

    ChromeSymbolButton(QString symbol, const QString& accessibleLabel, const QString& help, double glyphSize,
                       double glyphWeight, QWidget* parent = nullptr);

    void setStyle(const Style& style);
    [[nodiscard]] bool isHovering() const;
    [[nodiscard]] QSize sizeHint() const override;

    Q_INVOKABLE void dwellFire() { click(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    double m_glyphSize;
    double m_glyphWeight;
    Style m_style;
    bool m_styled = false;   // a style has been set: an equal one changes nothing
    HoverAnimator* m_hover;
};
