/*
 * Fades a progress value towards 0 or 1 and keeps one application-wide count of the fades that are
 * running. FramePacer reads that count through anyRunning() to decide whether to hold repaints, so
 * each start must be matched by one decrement. The new progress is stored before progressChanged()
 * goes out, so owners can read it while handling the signal.
 */
#include "keyboard/hoveranimator.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace {

// Shared by all animators without a lock, so they have to live in one thread.
int runningFades = 0;

} // namespace

bool HoverAnimator::anyRunning()
{
    return runningFades > 0;
}

HoverAnimator::HoverAnimator(QObject* parent) : QObject(parent)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        Q_EMIT progressChanged();
    });
    // Counted on the animation itself, which reports its stop also when it is destroyed running.
    connect(m_animation, &QAbstractAnimation::stateChanged, m_animation,
            [](QAbstractAnimation::State now, QAbstractAnimation::State before) {
                if (now == QAbstractAnimation::Running)
                    ++runningFades;
                else if (before == QAbstractAnimation::Running)
                    --runningFades;
            });
}

void HoverAnimator::setHovering(bool hovering, bool reduceMotion)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // The new fade starts from the progress reached so far: turned back at 0.6, it runs from 0.6
    // to 0 without a jump, again over the full 120 ms.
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
