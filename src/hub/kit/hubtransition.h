#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class QVariantAnimation;
class QWidget;

// A value from 0 to 1 that follows an on/off state over a short time along a curve, so that a
// view can blend its two looks (hover, selection). It runs only while it changes: nothing ticks
// while the state rests. Each step repaints the view (or calls `onStep`).
class HubTransition : public QObject
{
    Q_OBJECT
public:
    HubTransition(QWidget* view, std::chrono::milliseconds duration, QEasingCurve::Type curve);

    void setOn(bool on);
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
    double m_value = 0;
    bool m_on = false;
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
