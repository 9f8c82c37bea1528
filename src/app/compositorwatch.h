#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

struct _XDisplay;

// Whether a compositing manager runs on our X screen, that is whether something owns the
// _NET_WM_CM_S<screen> selection. Without one nothing blends a window's transparent pixels with
// what lies below, so they show black, and round windows cut themselves to their drawing. The
// watch follows the manager as it starts and stops (XFixes selection events, read on the
// application's own X connection). Off X11 a compositor is taken to run.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The application's one watch, made on first use and deleted with the application.
    static CompositorWatch& shared();

    [[nodiscard]] bool isRunning() const { return m_running; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void runningChanged(bool running);

private:
    explicit CompositorWatch(QObject* parent);
    void refresh();

    _XDisplay* m_display = nullptr;
    unsigned long m_selection = 0;
    int m_selectionNotify = -1; // the XFixes selection event's type on this server
    bool m_running = true;
};
