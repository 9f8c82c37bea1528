/*
 * Turns each query or change of a sound output into one blocking exchange with the PulseAudio
 * server. A method opens a PulseSession, which drives its own main loop on the caller's thread,
 * sends its request and pumps the loop until the reply callback has filled a local variable.
 * Nothing is kept between calls except the server name and the timeout. Queries report failure
 * through an empty optional or false, while the setters give up silently.
 */
#include "platform/linux/pulseaudiooutputdevicecontrol.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

#include <functional>

namespace {

// Filled by the callback in readSink(). While found is false the other fields hold only their
// defaults and say nothing about a sink.
struct SinkState
{
    bool found = false;
    bool mute = false;
    pa_cvolume volume{};
};

// One connection for one request: connects, runs `request` until it reports done, disconnects.
// Everything is bounded by the deadline, so a dead server costs at most `timeout`.
class PulseSession
{
public:
    PulseSession(const QString& server, std::chrono::milliseconds timeout)
        : m_loop(pa_mainloop_new()), m_timeout(timeout)
    {
        // The clock starts before connecting, so the connection and all requests of the session
        // share one time budget. With 1500 ms, a connection that takes 1000 ms leaves 500 ms for
        // the requests.
        m_timer.start();
        if (!m_loop)
            return;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Murnavel");
        m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Murnavel", props);
        pa_proplist_free(props);
        if (!m_context)
            return;
        const QByteArray serverBytes = server.toUtf8();
        if (pa_context_connect(m_context, server.isEmpty() ? nullptr : serverBytes.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // The wait ends on success and on failure alike, so the state is checked once more to tell
        // a ready connection from a refused one.
        m_connected = runUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    // The context was made from the loop's API and must go before the loop. Either may be null
    // when the constructor returned early.
    ~PulseSession()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] pa_context* context() const { return m_context; }

    // Waits for an operation to finish; false on time-out or a lost connection.
    bool wait(pa_operation* operation)
    {
        // PulseAudio returns no operation when the request could not even be issued.
        if (!operation)
            return false;
        const bool done = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // Cancelling guarantees that the callback no longer runs. It holds a pointer to a local
        // variable of the caller, which is gone soon after a time-out.
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

private:
    bool runUntil(const std::function<bool()>& condition)
    {
        while (!condition()) {
            const qint64 left = m_timeout.count() - m_timer.elapsed();
            if (left <= 0)
                return false;
            // Wake at least every 50 ms to look at the deadline.
            if (pa_mainloop_prepare(m_loop, int(std::min<qint64>(left, 50)) * 1000) < 0
                || pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
            // Nothing more will arrive over a failed connection, so the condition is asked one
            // last time instead of waiting for the deadline.
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return condition();
        }
        return true;
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::chrono::milliseconds m_timeout;
    QElapsedTimer m_timer;
    bool m_connected = false;
};

// Expects a connected session. A time-out and an unknown sink look the same to the caller: found
// stays false.
SinkState readSink(PulseSession& session, const QString& name)
{
    SinkState state;
    const QByteArray bytes = name.toUtf8();
    session.wait(pa_context_get_sink_info_by_name(
        session.context(), bytes.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            // The callback runs once for the sink and again to mark the end of the list or an
            // error; info is valid only in the first case.
            if (eol || !info)
                return;
            auto* s = static_cast<SinkState*>(user);
            s->found = true;
            s->mute = info->mute;
            s->volume = info->volume;
        },
        &state));
    return state;
}

void ignoreResult(pa_context*, int, void*) {}

} // namespace

PulseAudioOutputDeviceControl::PulseAudioOutputDeviceControl(QString server, std::chrono::milliseconds timeout)
    : m_server(std::move(server)), m_timeout(timeout)
{
}

std::optional<QString> PulseAudioOutputDeviceControl::defaultOutputDeviceID()
{
    PulseSession session(m_server, m_timeout);
    if (!session.isConnected())
        return std::nullopt;
    QString name;
    const bool done = session.wait(pa_context_get_server_info(
        session.context(),
        [](pa_context*, const pa_server_info* info, void* user) {
            if (info && info->default_sink_name)
                *static_cast<QString*>(user) = QString::fromUtf8(info->default_sink_name);
        },
        &name));
    if (!done || name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<quint32> PulseAudioOutputDeviceControl::getDeviceMute(const QString& deviceID)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isConnected())
        return std::nullopt;
    const SinkState sink = readSink(session, deviceID);
    if (!sink.found)
        return std::nullopt;
    return sink.mute ? 1u : 0u;
}

void PulseAudioOutputDeviceControl::setDeviceMute(const QString& deviceID, quint32 value)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isConnected())
        return;
    const QByteArray bytes = deviceID.toUtf8();
    // Any nonzero value mutes. The server's answer is awaited, because leaving earlier could close
    // the connection before the request was sent.
    session.wait(pa_context_set_sink_mute_by_name(session.context(), bytes.constData(), value ? 1 : 0,
                                                  ignoreResult, nullptr));
}

std::optional<float> PulseAudioOutputDeviceControl::getMainVolume(const QString& deviceID)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isConnected())
        return std::nullopt;
    const SinkState sink = readSink(session, deviceID);
    if (!sink.found || sink.volume.channels == 0)
        return std::nullopt;
    // The loudest channel stands for the sink, and PA_VOLUME_NORM is 100 %. Channels at 50 % and
    // 25 % give 0.5; a sink amplified to 150 % is reported as 1.0.
    return float(std::min(1.0, double(pa_cvolume_max(&sink.volume)) / double(PA_VOLUME_NORM)));
}

void PulseAudioOutputDeviceControl::setMainVolume(const QString& deviceID, float value)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isConnected())
        return;
    // The sink is read first because the new volume must carry the sink's own channel count.
    SinkState sink = readSink(session, deviceID);
    if (!sink.found || sink.volume.channels == 0)
        return;
    // Every channel to one level; scaling would keep the balance but cannot come back from 0.
    pa_cvolume volume;
    // The value is limited to 0..1, so this never amplifies, and adding 0.5 rounds to the nearest
    // step. With PA_VOLUME_NORM at 65536, 0.3 gives 19660.8, then 19661.3, stored as 19661.
    pa_cvolume_set(&volume, sink.volume.channels,
                   pa_volume_t(std::clamp(double(value), 0.0, 1.0) * double(PA_VOLUME_NORM) + 0.5));
    const QByteArray bytes = deviceID.toUtf8();
    session.wait(pa_context_set_sink_volume_by_name(session.context(), bytes.constData(), &volume, ignoreResult,
                                                    nullptr));
}

// Alive means that the server knows a sink of this name now; an unreachable server also gives
// false.
bool PulseAudioOutputDeviceControl::isDeviceAlive(const QString& deviceID)
{
    PulseSession session(m_server, m_timeout);
    return session.isConnected() && readSink(session, deviceID).found;
}
