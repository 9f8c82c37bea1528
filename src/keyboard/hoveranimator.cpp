#include "keyboard/hoveranimator.h"

#include <QEasingCurve>
#include <QVariantAnimation>

HoverAnimator::HoverAnimator(QObject* parent) : QObject(parent)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        Q_EMIT progressChanged();
    });
}

void HoverAnimator::setHovering(bool hovering, bool reduceMotion)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    const double target = hovering ? 1.0 : 0.0;
    if (reduceMotion) {
        m_progress = target;
        Q_EMIT progressChanged();
        return;
    }
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}
