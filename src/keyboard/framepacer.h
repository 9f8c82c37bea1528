#pragma once

#include <QAbstractAnimation>
#include <QPointer>
#include <QWidget>

// Holds a window's repaints to the animation clock while hover fades run. Typing keeps a fade
// running nearly all the time, and a press flash, its release or a new suggestion row would
// otherwise each paint and flush the window between two of the fade's frames; held, they are
// drawn with the fade's next frame, at most one frame later.
class FramePacer final : public QAbstractAnimation
{
    Q_OBJECT
public:
    // Paces `window`'s repaints from now on (once per window; the pacer is its child).
    static FramePacer* attach(QWidget* window);

    [[nodiscard]] int duration() const override { return -1; }
    // Whether a repaint waits for the next frame now.
    [[nodiscard]] bool isHolding() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateCurrentTime(int currentTime) override;

private:
    explicit FramePacer(QWidget* window);

    QPointer<QWidget> m_window;
    bool m_held = false;
    bool m_paintedThisFrame = false;
    bool m_starting = false;
};
