/*
 * Paints dwell progress in two forms: a ring whose accent arc grows clockwise over a pale track,
 * and a triangle filling half of a square at a chosen corner. The setters store new state and
 * request a repaint only when a value differs; painting then reads that state and looks the accent
 * colour up from the preferences. Both views let mouse events pass through them.
 */
#include "keyboard/dwell/dwellindicatorviews.h"

#include "keyboard/dwell/dwelllook.h"

#include <QPainter>

#include <algorithm>

namespace {

// The track's pen, centred on a circle this far inside the view.
constexpr double trackWidth = 6;
// A stroke spreads half its width to each side of its path, so an inset of 3 makes the pen cover 0
// to 6 from the edge, unclipped.
constexpr double trackInset = trackWidth / 2;

} // namespace

DwellRingView::DwellRingView(const UserPreferences& prefs, QWidget* parent)
    : QWidget(parent), m_prefs(prefs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
}

void DwellRingView::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

double DwellRingView::arcDegrees() const
{
    // The stored progress stays unclamped; the limit applies here, so 0.25 gives 90 and 1.2 gives
    // 360.
    return std::clamp(m_progress, 0.0, 1.0) * 360;
}

void DwellRingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(trackInset, trackInset, -trackInset, -trackInset);
    QPen track(DwellLook::withOpacity(Qt::white, 0.95), trackWidth, Qt::SolidLine, Qt::FlatCap);
    p.setPen(track);
    p.drawEllipse(circle);
    if (const double span = arcDegrees(); span > 0) {
        QPen arc(DwellLook::palette(m_prefs).accent, trackWidth, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // A full turn is a closed ellipse, with no ends to cap. Otherwise angles are in sixteenths
        // of a degree: a span of 90 sweeps -1440 from 1440, ending at three o'clock.
        if (span >= 360)
            p.drawEllipse(circle);
        else // from twelve o'clock, clockwise (Qt counts angles anticlockwise)
            p.drawArc(circle, 90 * 16, -int(std::lround(span * 16)));
    }
}

// Covers the same band as the painted track: a 60 by 60 size leaves a 48 by 48 hole.
QPainterPath DwellRingView::outline(QSizeF size)
{
    const QRectF outer(QPointF(0, 0), size);
    QPainterPath band; // odd-even: the inner circle is the hole
    band.addEllipse(outer);
    band.addEllipse(outer.adjusted(trackWidth, trackWidth, -trackWidth, -trackWidth));
    return band;
}

// The right angle sits at the named corner, and the other two points are its neighbours along the
// sides of the rectangle.
QPainterPath cornerTriangle(DwellCorner corner, const QRectF& r)
{
    const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
    QPointF a, b, c;
    switch (corner) {
    case DwellCorner::topLeft: a = tl, b = tr, c = bl; break;
    case DwellCorner::topRight: a = tr, b = tl, c = br; break;
    case DwellCorner::bottomLeft: a = bl, b = br, c = tl; break;
    case DwellCorner::bottomRight: a = br, b = bl, c = tr; break;
    }
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

DwellCornerIndicatorView::DwellCornerIndicatorView(const UserPreferences& prefs, QWidget* parent)
    : QWidget(parent), m_prefs(prefs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DwellCornerIndicatorView::setState(DwellCorner corner, double progress)
{
    if (corner == m_corner && progress == m_progress)
        return;
    m_corner = corner;
    m_progress = progress;
    update();
}

void DwellCornerIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0), QSizeF(side, side));
    const QPainterPath triangle = cornerTriangle(m_corner, box);
    p.fillPath(triangle, DwellLook::withOpacity(DwellLook::palette(m_prefs).accent, std::clamp(fillOpacity(), 0.0, 1.0)));
    p.setPen(QPen(DwellLook::withOpacity(Qt::white, 0.9), 1.5, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(triangle);
}
