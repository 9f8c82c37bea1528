#pragma once

#include "hub/kit/hubsurfaces.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

// A one-line label that shrinks its font down to `minimumScale` of its size before it cuts
// the text short with an ellipsis.
class HubShrinkingLabel : public QLabel
{
    Q_OBJECT
public:
    HubShrinkingLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent = nullptr);

    [[nodiscard]] QString fullText() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString m_text;
    QFont m_font;
    double m_minimumScale;
};

// A series drawn as a 2-wide line with a faint area under it, scaled into its frame with zero
// as the baseline.
class HubSparkline : public QWidget
{
    Q_OBJECT
public:
    HubSparkline(QList<double> values, const QColor& colour, QWidget* parent = nullptr);

    [[nodiscard]] const QList<double>& values() const { return m_values; }
    [[nodiscard]] QColor colour() const { return m_colour; }

    // The points of `values` in a frame of `size` (y down): the largest value 2 below the top,
    // zero 2 above the bottom, evenly spaced from the left edge to the right edge. Nothing is
    // clamped: negative values fall below the bottom margin.
    [[nodiscard]] static QList<QPointF> normalizedPoints(const QList<double>& values, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
    QColor m_colour;
};

// The dashboard's figure card: title, value, an optional change badge, an optional caption and
// an optional 28-high sparkline at the bottom.
class HubMetricCard : public HubCard
{
    Q_OBJECT
public:
    struct Fields
    {
        QString title;
        QString value;
        std::optional<qint64> delta;
        bool deltaIsPercent = false;
        QList<double> sparkline;
        QColor accent;
        std::optional<QString> caption;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit HubMetricCard(const Fields& fields, QWidget* parent = nullptr);

    [[nodiscard]] const Fields& fields() const { return m_fields; }
    [[nodiscard]] HubSparkline* sparkline() const { return m_sparkline; }
    [[nodiscard]] QLabel* deltaBadge() const { return m_deltaBadge; }

    // "↑ 12%", "↓ 3": the arrow, the magnitude in plain digits, and "%" for a percentage.
    [[nodiscard]] static QString deltaText(qint64 delta, bool isPercent);
    // coral when negative, mint otherwise.
    [[nodiscard]] static QColor deltaColour(qint64 delta);

private:
    Fields m_fields;
    HubSparkline* m_sparkline = nullptr;
    QLabel* m_deltaBadge = nullptr;
};

// A label on a capsule with continuous corners: the dashboard's chips and badges.
class HubCapsuleLabel : public QLabel
{
    Q_OBJECT
public:
    HubCapsuleLabel(const QString& text, const QFont& font, const QColor& textColour, const QColor& fill,
                    QMargins padding, QWidget* parent = nullptr);

    [[nodiscard]] QColor fill() const { return m_fill; }
    [[nodiscard]] QColor textColour() const { return m_textColour; }
    // An outline drawn inside the capsule's edge; 0 for none.
    void setOutline(const QColor& colour, double width);
    // A rounded rectangle of this radius in place of the capsule.
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_textColour;
    QColor m_outline;
    double m_outlineWidth = 0;
    std::optional<double> m_cornerRadius;
};

// One named symbol (SymbolGlyphs) centred in a box of the given width and the symbol's height.
class HubSymbolView : public QWidget
{
    Q_OBJECT
public:
    HubSymbolView(const QString& name, double size, const QColor& colour, bool bold, int boxWidth, QWidget* parent = nullptr);

    [[nodiscard]] QString symbolName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    double m_size;
    QColor m_colour;
    bool m_bold;
};
