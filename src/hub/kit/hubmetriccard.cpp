/*
 * Builds the dashboard's figure card and the small self-painting widgets that go with it. The card
 * copies its fields and creates its child widgets once, in its constructor; adding them to the
 * content layout makes the card their parent. After that the parts work alone: the text labels
 * refit themselves on every resize, and the sparkline recomputes its points from the current size
 * on each paint. Parts whose field is absent are not created, so their pointers stay null.
 */
#include "hub/kit/hubmetriccard.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"

#include "keyboard/symbolglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// --- HubShrinkingLabel ----------------------------------------------------------------------------

HubShrinkingLabel::HubShrinkingLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent)
    : QLabel(text, parent), m_text(text), m_font(font), m_minimumScale(minimumScale)
{
    setFont(font);
    // Screen readers get the full text even while fit() shows a shortened one.
    setAccessibleName(text);
    // The Ignored width lets the layout make the label narrower or wider than its text, which is
    // what gives fit() something to do.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize HubShrinkingLabel::sizeHint() const
{
    // Measured from the stored full-size font and full text, not from what the label shows now.
    // Otherwise each shrink would lower the hint, and the label could not grow back.
    const QFontMetrics metrics(m_font);
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize HubShrinkingLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(m_font).height()};
}

void HubShrinkingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

// Tries whole pixel sizes from the full size downwards and keeps the first at which the text fits.
// With 26 px and a scale of 0.7 the limit is ceil(18.2) = 19, so it tries 26 to 19. The font must
// be sized in pixels, as hubFont does, because pixelSize() returns -1 for a font sized in points.
void HubShrinkingLabel::fit()
{
    const int available = contentsRect().width();
    QFont font = m_font;
    const int full = m_font.pixelSize();
    const int smallest = std::max(1, int(std::ceil(full * m_minimumScale)));
    for (int px = full; px >= smallest; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(m_text) <= available) {
            setFont(font);
            setText(m_text);
            return;
        }
    }
    // Even the smallest size is too wide, so the text is cut to the available width.
    font.setPixelSize(smallest);
    setFont(font);
    setText(QFontMetrics(font).elidedText(m_text, Qt::ElideRight, available));
}

// --- HubSparkline -----------------------------------------------------------------------------------

HubSparkline::HubSparkline(QList<double> values, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_colour(colour)
{
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<QPointF> HubSparkline::normalizedPoints(const QList<double>& values, const QSizeF& size)
{
    QList<QPointF> points;
    if (values.isEmpty())
        return points;
    // The small floor keeps the division below defined when every value is zero.
    double scale = 0.001;
    for (double v : values)
        scale = std::max(scale, v);
    // A single value divides by 1 instead of 0 and lands on the left edge.
    const double step = size.width() / std::max<qsizetype>(values.size() - 1, 1);
    points.reserve(values.size());
    // For values 0, 5, 10 in a 100 x 28 frame, scale is 10 and step is 50, which gives (0, 26),
    // (50, 14) and (100, 2).
    for (qsizetype i = 0; i < values.size(); ++i)
        points.append({double(i) * step, size.height() - (values[i] / scale) * (size.height() - 4) - 2});
    return points;
}

void HubSparkline::paintEvent(QPaintEvent*)
{
    const QList<QPointF> points = normalizedPoints(m_values, size());
    if (points.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    // The area is a path of its own, from the bottom left through the points to the bottom right,
    // so its sides and base are filled but not stroked.
    QPainterPath area(QPointF(points.first().x(), height()));
    for (const QPointF& p : points)
        area.lineTo(p);
    area.lineTo(points.last().x(), height());
    area.closeSubpath();
    QColor tint = m_colour;
    tint.setAlphaF(0.1);
    painter.setPen(QPen(m_colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    painter.fillPath(area, tint);
}

// --- HubCapsuleLabel -----------------------------------------------------------------------------------

HubCapsuleLabel::HubCapsuleLabel(const QString& text, const QFont& font, const QColor& textColour, const QColor& fill,
                                 QMargins padding, QWidget* parent)
    : QLabel(text, parent), m_fill(fill), m_textColour(textColour)
{
    setFont(font);
    setHubTextColour(this, textColour);
    setContentsMargins(padding);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HubCapsuleLabel::setOutline(const QColor& colour, double width)
{
    m_outline = colour;
    m_outlineWidth = width;
    update();
}

void HubCapsuleLabel::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void HubCapsuleLabel::paintEvent(QPaintEvent* event)
{
    {
        // This painter lives in its own block so that it ends before QLabel::paintEvent opens
        // another on the same widget. The fill comes first so that the text lands on top of it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double radius = m_cornerRadius.value_or(r.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(r, radius, radius);
        if (m_outlineWidth > 0) {
            // A pen is centred on its path, so moving the path in by half the width keeps the
            // whole stroke inside the edge. The radius shrinks by the same amount to keep the two
            // curves parallel.
            const double inset = m_outlineWidth / 2;
            painter.setPen(QPen(m_outline, m_outlineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
        }
    }
    QLabel::paintEvent(event);
}

// --- HubMetricCard ---------------------------------------------------------------------------------------

QString HubMetricCard::deltaText(qint64 delta, bool isPercent)
{
    // The magnitude is taken unsigned: the most negative value has no positive counterpart.
    const quint64 magnitude = delta < 0 ? quint64(0) - quint64(delta) : quint64(delta);
    // Zero takes the up arrow, matching deltaColour, which gives it mint.
    QString text = (delta < 0 ? QStringLiteral("\u2193 ") : QStringLiteral("\u2191 ")) + QString::number(magnitude);
    if (isPercent)
        text += u'%';
    return text;
}

QColor HubMetricCard::deltaColour(qint64 delta)
{
    return delta < 0 ? HubDesignTokens::coral() : HubDesignTokens::mint();
}

HubMetricCard::HubMetricCard(const Fields& fields, QWidget* parent) : HubCard(18, parent), m_fields(fields)
{
    setAccessibleName(fields.title);
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(6);
    // Clears the top-left alignment set by HubCard so that the layout covers the card's whole
    // inner area. The shrinking labels add no width to the layout's size hint, so a layout held to
    // that hint could leave them too narrow.
    layout->setAlignment(Qt::Alignment());

    auto* title = new HubShrinkingLabel(fields.title, hubFont(12), 0.85);
    title->setObjectName(QStringLiteral("metric-title"));
    setHubTextColour(title, HubDesignTokens::ink3());
    layout->addWidget(title);

    auto* value = new HubShrinkingLabel(fields.value, hubFont(26, QFont::Bold, HubFontDesign::rounded), 0.7);
    value->setObjectName(QStringLiteral("metric-value"));
    setHubTextColour(value, HubDesignTokens::ink());
    layout->addWidget(value);

    if (fields.delta) {
        m_deltaBadge = new HubCapsuleLabel(deltaText(*fields.delta, fields.deltaIsPercent),
                                           hubFont(10, QFont::Medium, HubFontDesign::monospaced),
                                           deltaColour(*fields.delta), HubDesignTokens::navSurface(), QMargins(8, 3, 8, 3));
        m_deltaBadge->setObjectName(QStringLiteral("metric-delta"));
        layout->addWidget(m_deltaBadge, 0, Qt::AlignLeft);
    }
    if (fields.caption) {
        auto* caption = new QLabel(*fields.caption);
        caption->setObjectName(QStringLiteral("metric-caption"));
        styleHubLabel(caption, 10, QFont::Normal, HubDesignTokens::ink3());
        layout->addWidget(caption);
    }
    // Takes up spare height, which keeps the sparkline at the bottom of a card that is taller than
    // its content.
    layout->addStretch(1);
    if (!fields.sparkline.isEmpty()) {
        m_sparkline = new HubSparkline(fields.sparkline, fields.accent);
        m_sparkline->setObjectName(QStringLiteral("metric-sparkline"));
        layout->addWidget(m_sparkline);
    }
}

// --- HubSymbolView -----------------------------------------------------------------------------------------

HubSymbolView::HubSymbolView(const QString& name, double size, const QColor& colour, bool bold, int boxWidth, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_colour(colour), m_bold(bold)
{
    // The height is rounded up to whole pixels: a size of 15 gives 18.75, so 19.
    setFixedSize(boxWidth, int(std::ceil(size * 1.25)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HubSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    SymbolGlyphs::draw(painter, m_name, rect(), m_size, m_colour, m_bold);
}
