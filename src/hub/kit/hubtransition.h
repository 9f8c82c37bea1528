#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// The colour `t` of the way from `a` to `b` (alpha included): one look of a blend between two.
[[nodiscard]] QColor hubBlend(const QColor& a, const QColor& b, double t);
class QWidget;

// A value from 0 to 1 that follows an on/off state over a short time along a curve, so that a
// view can blend its two looks (hover, selection). It runs only while it changes: nothing ticks
// while the state rests. Each step repaints the view (or calls `onStep`).
class HubTransition : public QObject
{
    Q_OBJECT
public:
    HubTransition(QWidget* view, std::chrono::milliseconds duration, QEasingCurve::Type curve);

    // A different curve for the way back (a notice that eases out as it comes and in as it goes).
    void setOffCurve(QEasingCurve::Type curve) { m_offCurve = curve; }
    [[nodiscard]] QEasingCurve::Type curve(bool on) const { return on ? m_curve : m_offCurve; }
    // The running animation, for tests that follow its duration and curve; null while at rest.
    [[nodiscard]] const QVariantAnimation* runningAnimation() const;

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }
    // setOn while the view is on screen, jumpTo while it is not: a view being built or hidden
    // takes its look at once.
    void setOnWhereSeen(bool on);
    // Without animation (reduce motion, the first look of a view).
    void jumpTo(bool on);
    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::chrono::milliseconds duration() const { return m_duration; }

    std::function<void(double)> onStep;
    std::function<void(bool on)> onFinished;

    // Off in tests that compare looks at once; the hub turns it off with reduce motion.
    static void setAnimationsEnabled(bool enabled);
    [[nodiscard]] static bool animationsEnabled();

private:
    void step(double value);

    QPointer<QWidget> m_view;
    QVariantAnimation* m_animation;
    std::chrono::milliseconds m_duration;
    QEasingCurve::Type m_curve;
    QEasingCurve::Type m_offCurve;
    double m_value = 0;
    bool m_on = false;
};

// Shows and hides a widget of a column by growing or shrinking its height while it fades, so
// what lies below slides instead of jumping. The widget counts as hidden (`isHidden`) only once
// it has shrunk away; at rest it has no effect and no height limit.
class HubReveal : public QObject
{
public:
    HubReveal(QWidget* target, std::chrono::milliseconds duration, QEasingCurve::Type curve);
    void setShown(bool shown);
    [[nodiscard]] HubTransition* transition() const { return m_transition; }

private:
    void step(double value);

    QWidget* m_target;
    HubTransition* m_transition;
    QGraphicsOpacityEffect* m_fade = nullptr;
    int m_fullHeight = 0;
};

// Draws its widget moved down by the rest of the way and faded by `progress` (0: a full height
// down and invisible, 1: as it is): a notice that comes in from the bottom edge.
class HubSlideFadeEffect : public QGraphicsEffect
{
public:
    explicit HubSlideFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }

protected:
    void draw(QPainter* painter) override;

private:
    double m_progress = 0;
};

// Draws its widget scaled about the centre and faded by `progress` (0: 97 % and invisible,
// 1: as it is): the grow-and-fade of an overlay that appears or goes.
class HubGrowFadeEffect : public QGraphicsEffect
{
public:
    explicit HubGrowFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }
    static constexpr double startScale = 0.97;

protected:
    void draw(QPainter* painter) override;

private:
    double m_progress = 0;
};
