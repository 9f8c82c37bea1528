#pragma once

#include <QColor>
#include <QGraphicsEffect>

class QPainter;
class QWidget;

// The raised "chunky" surface: behind the widget a hard offset shadow of its rounded shape,
// then the fill, then the widget's own drawing, then an outline that lies wholly inside the
// widget's edge. The shadow is a drawing offset only: the effect widens the painted area by
// `depth` to the right and below, while the widget's size and layout stay as they are, so
// neighbours must leave that room themselves.
struct HubChunkyStyle
{
    double radius = 16;
    QColor fill;
    double line = 2.5;
    double depth = 5;
    QColor shadow;              // invalid: the ink colour
    QColor outline;             // invalid: the ink colour
    bool capsule = false;       // radius = half the height
};

class HubChunkyEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    explicit HubChunkyEffect(HubChunkyStyle style, QObject* parent = nullptr);

    [[nodiscard]] const HubChunkyStyle& style() const { return m_style; }
    void setStyle(const HubChunkyStyle& style);
    [[nodiscard]] double depth() const { return m_style.depth; }
    void setDepth(double depth);

    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;

    // Draws the surface around `draw` into `rect` (the widget's own rectangle).
    static void paint(QPainter& painter, const QRectF& rect, const HubChunkyStyle& style,
                      const std::function<void()>& drawContent = {});

protected:
    void draw(QPainter* painter) override;

private:
    HubChunkyStyle m_style;
};

// Puts the chunky surface on `widget` (replacing any effect it had) and returns it.
HubChunkyEffect* hubChunky(QWidget* widget, double radius, const QColor& fill, double line, double depth);
