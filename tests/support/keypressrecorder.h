#pragma once

// Every non-modifier key press an X server sees, from any client, through its RECORD extension:
// when a keyboard under test has posted the keys it was clicked for.

#include <QElapsedTimer>
#include <QByteArray>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <vector>

namespace testprocess {

// The presses, each with the moment this process heard of it.
class KeyPressRecorder
{
public:
    explicit KeyPressRecorder(const QByteArray& display)
    {
        m_control = XOpenDisplay(display.constData());
        m_data = XOpenDisplay(display.constData());
        if (!m_control || !m_data)
            return;
        XRecordClientSpec clients = XRecordAllClients;
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        if (m_context)
            m_enabled = XRecordEnableContextAsync(m_data, m_context, &KeyPressRecorder::intercepted,
                                                  reinterpret_cast<XPointer>(this));
    }
    ~KeyPressRecorder()
    {
        if (m_context) {
            XRecordDisableContext(m_control, m_context);
            XSync(m_control, False);
            XRecordFreeContext(m_control, m_context);
        }
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
    }
    KeyPressRecorder(const KeyPressRecorder&) = delete;
    KeyPressRecorder& operator=(const KeyPressRecorder&) = delete;

    [[nodiscard]] bool ready() const { return m_enabled; }

    // Hears what the server recorded until `until` (on the test's clock).
    void pumpUntil(qint64 untilMs, const QElapsedTimer& clock)
    {
        m_clock = &clock;
        pollfd fd{ConnectionNumber(m_data), POLLIN, 0};
        do {
            XRecordProcessReplies(m_data);
            const qint64 left = untilMs - clock.elapsed();
            if (left <= 0)
                break;
            (void)::poll(&fd, 1, int(std::min<qint64>(left, 2)));
        } while (true);
    }

    // Hears what the server records until it has recorded `count` presses; false on time-out.
    bool waitForPresses(size_t count, qint64 timeoutMs, const QElapsedTimer& clock)
    {
        const qint64 until = clock.elapsed() + timeoutMs;
        while (m_presses.size() < count && clock.elapsed() < until)
            pumpUntil(std::min(until, clock.elapsed() + 5), clock);
        return m_presses.size() >= count;
    }

    [[nodiscard]] const std::vector<qint64>& presses() const { return m_presses; }

private:
    static void intercepted(XPointer self, XRecordInterceptData* data)
    {
        auto* recorder = reinterpret_cast<KeyPressRecorder*>(self);
        if (data->category == XRecordFromServer && data->data_len > 0) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(data->data);
            const KeySym sym = XkbKeycodeToKeysym(recorder->m_control, bytes[1], 0, 0);
            if ((bytes[0] & 0x7f) == KeyPress && !IsModifierKey(sym) && sym != XK_ISO_Level3_Shift)
                recorder->m_presses.push_back(recorder->m_clock->elapsed());
        }
        XRecordFreeData(data);
    }

    Display* m_control = nullptr;
    Display* m_data = nullptr;
    XRecordContext m_context = 0;
    bool m_enabled = false;
    const QElapsedTimer* m_clock = nullptr;
    std::vector<qint64> m_presses;
};

} // namespace testprocess
