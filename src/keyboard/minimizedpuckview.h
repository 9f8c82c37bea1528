#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KeyboardSession;
class QVariantAnimation;
class Timer;
struct ScreenFrames;

// The minimized keyboard: a round button with a keyboard symbol in a square window of its
// own. A click (or dwell) restores the keyboard, a drag of 24 points or more moves the window
// and remembers where it was dropped, and 3 s without the pointer dim it.
class MinimizedPuckView : public QWidget
{
    Q_OBJECT
public:
    MinimizedPuckView(KeyboardSession& session, std::function<void()> onRestore, QWidget* parent = nullptr);
    ~MinimizedPuckView() override;

    // A completed dwell restores the keyboard, as a click does.
    Q_INVOKABLE void dwellFire()
    {
        if (m_onRestore)
            m_onRestore();
    }

    static constexpr double dragThresholdSq = 576;

    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isPuckDimmed() const { return m_isPuckDimmed; }
    [[nodiscard]] bool isDragCommitted() const { return m_dragCommitted; }
    [[nodiscard]] bool isIdleTimerArmed() const;
    [[nodiscard]] double currentPuckDimOpacity() const;
    // How far a dwell on the puck has run (0 to 1): drawn as a fill over the circle, the puck's
    // own sign, since no ring follows the pointer over it.
    // The fill follows in a short linear glide (at once with reduce motion on), so the dwell
    // engine's steps read as one growing bar.
    void setDwellProgress(double progress);
    [[nodiscard]] double dwellProgress() const { return m_dwellProgress; }
    // The progress the fill shows now, and the glide towards dwellProgress() while one runs.
    [[nodiscard]] double shownDwellProgress() const { return m_shownDwellProgress; }
    [[nodiscard]] const QVariantAnimation* dwellFillAnimation() const;
    static constexpr int dwellFillMilliseconds = 50;

    void updatePuckHoverState(bool hovering);
    void applyPuckDimmed(bool dimmed);
    void puckSurfaceDidBecomeVisible();
    void updateHostWindowSize();

    // The press, drag and release of the one gesture, in global Qt coordinates.
    void pressAt(QPointF global);
    void moveTo(QPointF global);
    void releaseAt(QPointF global);

    // The screens' visible frames in the y-up space the stored origin uses.
    [[nodiscard]] static ScreenFrames screenFrames();
    // The window's origin (bottom-left, y up).
    [[nodiscard]] QPointF hostOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] QWidget* hostWindow() const;
    void recordOrigin();
    void applyWindowOpacity();

    KeyboardSession& m_session;
    std::function<void()> m_onRestore;
    bool m_hovering = false;
    bool m_isPuckDimmed = false;
    bool m_dragCommitted = false;
    std::optional<QPointF> m_pressGlobal;
    std::optional<QPointF> m_dragMouseAnchorScreen;
    std::optional<QPoint> m_dragWindowOriginAnchor;
    std::unique_ptr<Timer> m_idleTimer;
    QPointer<QVariantAnimation> m_fade;
    double m_shownOpacity = 1.0;
    double m_dwellProgress = 0;
    double m_shownDwellProgress = 0;
    QPointer<QVariantAnimation> m_dwellFill;
};
