/*
 * Paints a faint ring with a brighter arc whose angle follows an endless animation. The animation
 * runs only between the show and hide events, so a hidden spinner causes no repaints.
 */
#include "keyboard/chrome/busyspinner.h"

#include <QPainter>
#include <QVariantAnimation>

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    // A count of -1 repeats until stop() is called; 360 and 0 look the same, so the restart
    // doesn't show.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        update();
    });
}

void BusySpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(0.85, 0.85);
    p.rotate(m_angle);
    QColor faint = m_color;
    faint.setAlphaF(0.2f);
    const QRectF ring(-6, -6, 12, 12);
    p.setPen(QPen(faint, 2));
    p.drawEllipse(ring);
    p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree: this arc spans 100 degrees.
    p.drawArc(ring, 0, 100 * 16);
}
