#include "keyboard/framepacer.h"

#include "keyboard/hoveranimator.h"

#include <QCoreApplication>
#include <QEvent>

FramePacer* FramePacer::attach(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* pacer = window->findChild<FramePacer*>(QString(), Qt::FindDirectChildrenOnly))
        return pacer;
    return new FramePacer(window);
}

FramePacer::FramePacer(QWidget* window) : QAbstractAnimation(window), m_window(window)
{
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (!HoverAnimator::anyRunning() && !m_held) {
        m_paintedThisFrame = false;
        return false;
    }
    if (state() != Running) {
        m_starting = true;
        start();
        m_starting = false;
    }
    // One repaint per frame: the first one (a fade's step) goes at once, later ones wait for
    // the next frame. The window stays marked dirty, so further updates add to the held
    // repaint rather than asking for another.
    if (!m_paintedThisFrame) {
        m_paintedThisFrame = true;
        m_held = false;
        return false;
    }
    m_held = true;
    return true;
}

void FramePacer::updateCurrentTime(int)
{
    // Starting reports the current time at once; the frame to wait for is the next one.
    if (m_starting)
        return;
    m_paintedThisFrame = false;
    if (!m_held) {
        if (!HoverAnimator::anyRunning())
            stop();
        return;
    }
    // Posted, so the fades that step in this same frame are painted with it.
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
