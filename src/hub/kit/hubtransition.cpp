/*
 * Drives short on/off animations and the effects that show them. HubTransition turns a state
 * change into a value between 0 and 1, passes each value through step() to `onStep` or a repaint,
 * and reports the end through `onFinished`. HubReveal builds on it, turning the value into a
 * widget's height and opacity and restoring the widget at the end. The two graphics effects run no
 * animation themselves and draw whatever progress they are given. One flag, shared by all
 * transitions, switches animation off.
 */
#include "hub/kit/hubtransition.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

bool& enabledFlag()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

QColor hubBlend(const QColor& a, const QColor& b, double t)
{
    // `t` is not clamped and must lie between 0 and 1.
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

HubTransition::HubTransition(QWidget* view, std::chrono::milliseconds duration, QEasingCurve::Type curve)
    : QObject(view)
    , m_view(view)
    , m_animation(new QVariantAnimation(this))
    , m_duration(duration)
    , m_curve(curve)
    , m_offCurve(curve)
{
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Sets the exact end value, which the comparisons in setOn and setOnWhereSeen rely on,
        // before `onFinished` runs.
        step(m_on ? 1.0 : 0.0);
        if (onFinished)
            onFinished(m_on);
    });
}

void HubTransition::setOn(bool on)
{
    // Nothing to do when already heading for this state or resting in it, so a repeated call does
    // not restart the run.
    if (on == m_on && (isRunning() || m_value == (on ? 1.0 : 0.0)))
        return;
    m_on = on;
    if (!enabledFlag()) {
        jumpTo(on);
        return;
    }
    // Stopping a run midway does not emit finished(), so `onFinished` is not called for the
    // interrupted direction.
    m_animation->stop();
    m_animation->setEasingCurve(on ? m_curve : m_offCurve);
    // Starts from the current value so that a reversal does not jump: turned off at 0.4, it runs
    // from 0.4 to 0, over the full duration.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void HubTransition::setOnWhereSeen(bool on)
{
    if (m_view && m_view->isVisible())
        setOn(on);
    else if (on != m_on || m_value != (on ? 1.0 : 0.0))
        jumpTo(on);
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

const QVariantAnimation* HubTransition::runningAnimation() const
{
    return isRunning() ? m_animation : nullptr;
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

HubReveal::HubReveal(QWidget* target, std::chrono::milliseconds duration, QEasingCurve::Type curve)
    : QObject(target), m_target(target), m_transition(new HubTransition(target, duration, curve))
{
    // Takes over the target's present visibility before the callbacks are set, so this first jump
    // does not change the target.
    m_transition->jumpTo(!target->isHidden());
    m_transition->onStep = [this](double v) { step(v); };
    m_transition->onFinished = [this](bool on) {
        m_target->setMaximumHeight(QWIDGETSIZE_MAX);
        // At rest the widget draws directly.
        if (m_fade) {
            // The widget owns its effect and deletes it here, so the pointer must be cleared too.
            m_target->setGraphicsEffect(nullptr);
            m_fade = nullptr;
        }
        m_target->setVisible(on);
    };
}

void HubReveal::setShown(bool shown)
{
    if (shown == m_transition->isOn() && shown != m_target->isHidden())
        return;
    QWidget* parent = m_target->parentWidget();
    // With animations off or no visible parent there is no movement to show, so the end state is
    // taken at once.
    if (!HubTransition::animationsEnabled() || !parent || !parent->isVisible()) {
        m_transition->jumpTo(shown);
        return;
    }
    m_fullHeight = std::max(1, m_target->sizeHint().height());
    if (shown && m_target->isHidden()) {
        // The limit goes to 0 before show(), so the widget does not appear at full height first. A
        // widget caught while hiding skips this and grows back from its current height.
        m_target->setMaximumHeight(0);
        m_target->show();
    }
    m_transition->setOn(shown);
    // Checked after setOn: if the run has already ended, `onFinished` has passed and would not
    // remove a new effect.
    if (m_transition->isRunning() && !m_fade) {
        m_fade = new QGraphicsOpacityEffect(m_target);
        m_fade->setOpacity(m_transition->value());
        m_target->setGraphicsEffect(m_fade);
    }
}

void HubReveal::step(double value)
{
    if (m_fade)
        m_fade->setOpacity(value);
    // Only a running transition limits the height; at the end `onFinished` lifts the limit. A full
    // height of 40 at 0.25 gives 10.
    if (m_transition->isRunning())
        m_target->setMaximumHeight(int(std::lround(value * m_fullHeight)));
}

void HubSlideFadeEffect::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    update();
}

void HubSlideFadeEffect::draw(QPainter* painter)
{
    if (m_progress >= 1.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    // Multiplying keeps any opacity already set on the painter. At progress 0.75 a 40-high widget
    // is drawn 10 lower at 0.75 opacity.
    painter->setOpacity(painter->opacity() * m_progress);
    painter->drawPixmap(offset + QPointF(0, (1.0 - m_progress) * boundingRect().height()), pixmap);
    painter->restore();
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
    // Moves the centre to the origin, scales, and moves it back, so the widget grows evenly on all
    // sides. At progress 0.5 the scale is 0.985.
    painter->translate(box.center());
    painter->scale(scale, scale);
    painter->translate(-box.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
