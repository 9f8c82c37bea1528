#include "hub/kit/hubtransition.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {

bool& enabledFlag()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

HubTransition::HubTransition(QWidget* view, std::chrono::milliseconds duration, QEasingCurve::Type curve)
    : QObject(view), m_view(view), m_animation(new QVariantAnimation(this)), m_duration(duration)
{
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        step(m_on ? 1.0 : 0.0);
        if (onFinished)
            onFinished(m_on);
    });
}

void HubTransition::setOn(bool on)
{
    if (on == m_on && (isRunning() || m_value == (on ? 1.0 : 0.0)))
        return;
    m_on = on;
    if (!enabledFlag()) {
        jumpTo(on);
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void HubTransition::jumpTo(bool on)
{
    m_on = on;
    m_animation->stop();
    step(on ? 1.0 : 0.0);
    if (onFinished)
        onFinished(on);
}

bool HubTransition::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void HubTransition::setAnimationsEnabled(bool enabled)
{
    enabledFlag() = enabled;
}

bool HubTransition::animationsEnabled()
{
    return enabledFlag();
}

void HubTransition::step(double value)
{
    m_value = value;
    if (onStep)
        onStep(value);
    else if (m_view)
        m_view->update();
}

void HubGrowFadeEffect::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    update();
}

void HubGrowFadeEffect::draw(QPainter* painter)
{
    if (m_progress >= 1.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF box = boundingRect();
    const double scale = startScale + (1.0 - startScale) * m_progress;
    painter->save();
    painter->setOpacity(painter->opacity() * m_progress);
    painter->translate(box.center());
    painter->scale(scale, scale);
    painter->translate(-box.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
