#include "platform/linux/atspiaccessibility.h"

#include "platform/linux/atspitrustwatcher.h"
#include "platform/linux/qtfocuselement.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/workspace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <unistd.h>

// GLib and AT-SPI stay inside this file: their headers clash with Qt's in places.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

namespace {

const Log atspiLog(u"accessibility");

constexpr int searchBudget = 4000;   // elements visited when looking for the focus
constexpr int searchDepth = 40;

bool takeError(GError** error)
{
    if (!*error)
        return false;
    g_clear_error(error);
    return true;
}

// --- Applications that answer -------------------------------------------------------------------
//
// Every read here is a blocking round trip to the element's application, and an application that
// is busy, hung or stopped holds the caller for the whole time-out. An application that let a
// question (blocking or not) wait long is asked nothing more until it answers a ping; what runs
// on behalf of a key asks only an application heard from lately (an event, a reply) with no
// question of ours pending. Pings and background questions never wait: they go out on the
// application's connection and their replies arrive through the event loop.

constexpr qint64 slowAnswerMs = 100;
constexpr qint64 heardLatelyMs = 2000;
constexpr int pingTimeoutMs = 1000;

QByteArray busNameOf(AtspiAccessible* accessible)
{
    const AtspiObject* object = accessible ? ATSPI_OBJECT(accessible) : nullptr;
    return object && object->app && object->app->bus_name ? QByteArray(object->app->bus_name) : QByteArray();
}

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

struct Answering
{
    QSet<QByteArray> silent;
    QHash<QByteArray, qint64> heardAt;
    QHash<QByteArray, int> pending;   // background questions not yet answered
    std::function<void()> onAnswer;   // an application answered after a refusal
};

Answering& answering()
{
    static Answering state;
    return state;
}

void markHeard(const QByteArray& busName)
{
    if (busName.isEmpty())
        return;
    Answering& state = answering();
    state.heardAt.insert(busName, monotonicMs());
    state.silent.remove(busName);
}

// `fresh` (what runs on behalf of a key): only an application with no question of ours pending
// that was heard from lately, or never asked yet.
bool mayAsk(const QByteArray& busName, bool fresh)
{
    if (busName.isEmpty())
        return true;
    const Answering& state = answering();
    if (state.silent.contains(busName))
        return false;
    if (!fresh)
        return true;
    const auto heard = state.heardAt.constFind(busName);
    return state.pending.value(busName) == 0
        && (heard == state.heardAt.cend() || monotonicMs() - *heard <= heardLatelyMs);
}

// Sends `call` on the element's application connection without waiting; `onReply` gets the reply
// (null when none came) on the event loop. False when it could not be sent.
bool askInBackground(DBusConnection* bus, const QByteArray& busName, DBusMessage* call, int timeoutMs,
                     std::function<void(DBusMessage*)> onReply)
{
    DBusPendingCall* pending = nullptr;
    const bool sent = call && dbus_connection_send_with_reply(bus, call, &pending, timeoutMs) && pending;
    if (call)
        dbus_message_unref(call);
    if (!sent)
        return false;
    struct Question
    {
        QByteArray busName;
        std::function<void(DBusMessage*)> onReply;
        bool notified = false;
    };
    ++answering().pending[busName];
    auto* question = new Question{busName, std::move(onReply)};
    const auto replied = [](DBusPendingCall* done, void* data) {
            auto* question = static_cast<Question*>(data);
            question->notified = true;
            DBusMessage* reply = dbus_pending_call_steal_reply(done);
            const bool answered = reply
                && !(dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR
                     && qstrcmp(dbus_message_get_error_name(reply), DBUS_ERROR_NO_REPLY) == 0);
            Answering& state = answering();
            if (--state.pending[question->busName] <= 0)
                state.pending.remove(question->busName);
            if (answered)
                markHeard(question->busName);
            else
                state.silent.insert(question->busName);
            question->onReply(answered ? reply : nullptr);
            if (reply)
                dbus_message_unref(reply);
            if (answered && state.onAnswer)
                state.onAnswer();
    };
    dbus_pending_call_set_notify(pending, replied, question, [](void* data) { delete static_cast<Question*>(data); });
    // A call that failed at once (a closed connection) may be complete already.
    if (dbus_pending_call_get_completed(pending) && !question->notified)
        replied(pending, question);
    dbus_pending_call_unref(pending);
    return true;
}

// Whether the application answers at all: any reply, an error among them, shows it serves its
// connection. Unanswered pings are repeated while it stays silent.
void ping(DBusConnection* bus, const QByteArray& busName)
{
    if (busName.isEmpty() || answering().pending.value(busName) > 0)
        return;
    if (!dbus_connection_get_is_connected(bus)) {   // the application is gone
        answering().silent.remove(busName);
        return;
    }
    DBusMessage* call = dbus_message_new_method_call(busName.constData(), "/org/a11y/atspi/accessible/root",
                                                     "org.freedesktop.DBus.Peer", "Ping");
    dbus_connection_ref(bus);
    const bool sent = askInBackground(bus, busName, call, pingTimeoutMs, [bus, busName](DBusMessage* reply) {
        if (!reply && answering().silent.contains(busName)) {
            QTimer::singleShot(pingTimeoutMs, QCoreApplication::instance(), [bus, busName] {
                ping(bus, busName);
                dbus_connection_unref(bus);
            });
            return;
        }
        dbus_connection_unref(bus);
    });
    if (!sent)
        dbus_connection_unref(bus);
}

// Guards one blocking question: allowed() is false where the application may not be asked now
// (a ping then goes out, so that it may be asked soon); a question that waited long makes the
// application silent.
class Asking
{
public:
    explicit Asking(AtspiAccessible* accessible, bool fresh = false)
        : m_accessible(accessible), m_busName(busNameOf(accessible))
    {
        m_allowed = mayAsk(m_busName, fresh);
        const AtspiObject* object = ATSPI_OBJECT(m_accessible);
        if (!m_allowed && object->app && object->app->bus)
            ping(object->app->bus, m_busName);
        m_clock.start();
    }
    ~Asking()
    {
        if (!m_allowed || m_busName.isEmpty())
            return;
        if (m_clock.elapsed() < slowAnswerMs) {
            markHeard(m_busName);
            return;
        }
        answering().silent.insert(m_busName);
        atspiLog.info(u"an application answered slowly; asking it nothing until it answers again");
        const AtspiObject* object = ATSPI_OBJECT(m_accessible);
        if (object->app && object->app->bus)
            ping(object->app->bus, m_busName);
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

    [[nodiscard]] bool allowed() const { return m_allowed; }

private:
    AtspiAccessible* m_accessible;
    QByteArray m_busName;
    bool m_allowed = true;
    QElapsedTimer m_clock;
};

// AT-SPI counts text offsets in code points; the rest of the system counts UTF-16 units.
qint64 utf16Offset(const QString& text, qint64 codePoints)
{
    qint64 unit = 0;
    for (qint64 n = 0; n < codePoints && unit < text.size(); ++n)
        unit += (text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate()) ? 2 : 1;
    return unit;
}

qint64 codePointOffset(const QString& text, qint64 units)
{
    qint64 n = 0;
    for (qint64 unit = 0; unit < units && unit < text.size(); ++n)
        unit += (text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate()) ? 2 : 1;
    return n;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state, bool fresh = false)
{
    const Asking ask(accessible, fresh);
    if (!ask.allowed())
        return false;
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// Asking for an element's process is a round trip to the bus daemon, and the focus search and
// every field read ask it many times. An element never changes process: the answer is kept on
// the element itself (libatspi hands out one object per element).
std::optional<qint32> processOf(AtspiAccessible* accessible)
{
    static const char* const key = "murnavel-process-id";
    if (const auto cached = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(accessible), key)); cached != 0)
        return qint32(cached);
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (takeError(&error) || pid == 0)
        return std::nullopt;
    g_object_set_data(G_OBJECT(accessible), key, GUINT_TO_POINTER(pid));
    return qint32(pid);
}

// An element's role, kept on the element: the focus checks and every text read ask for it. A
// role can change (a password field whose text is shown): the role-change and focus events
// drop what is kept.
constexpr const char* roleKey = "murnavel-role";

std::optional<AtspiRole> cachedRole(AtspiAccessible* accessible)
{
    if (const auto cached = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(accessible), roleKey)); cached != 0)
        return AtspiRole(cached - 1);
    return std::nullopt;
}

void keepRole(AtspiAccessible* accessible, AtspiRole role)
{
    g_object_set_data(G_OBJECT(accessible), roleKey, GUINT_TO_POINTER(guint(role) + 1));
}

AtspiRole roleOf(AtspiAccessible* accessible)
{
    if (const auto cached = cachedRole(accessible))
        return *cached;
    const Asking ask(accessible);
    if (!ask.allowed())
        return ATSPI_ROLE_INVALID;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    if (takeError(&error))
        return ATSPI_ROLE_INVALID;
    keepRole(accessible, role);
    return role;
}

constexpr const char* roleAskedKey = "murnavel-role-asked";

void forgetRole(AtspiAccessible* accessible)
{
    g_object_set_data(G_OBJECT(accessible), roleKey, nullptr);
    g_object_set_data(G_OBJECT(accessible), roleAskedKey, nullptr);
}

// Asks for an element's role without waiting: the answer is kept on the element when it comes.
void askRoleInBackground(AtspiAccessible* accessible)
{
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    if (cachedRole(accessible) || g_object_get_data(G_OBJECT(accessible), roleAskedKey) || !object->app
        || !object->app->bus || !object->app->bus_name || !object->path)
        return;
    DBusMessage* call = dbus_message_new_method_call(object->app->bus_name, object->path,
                                                     "org.a11y.atspi.Accessible", "GetRole");
    g_object_ref(accessible);
    const bool sent = askInBackground(object->app->bus, QByteArray(object->app->bus_name), call,
                                      int(AtspiAccessibility::callTimeout.count()), [accessible](DBusMessage* reply) {
        dbus_uint32_t role = 0;
        if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN
            && dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &role, DBUS_TYPE_INVALID)
            && g_object_get_data(G_OBJECT(accessible), roleAskedKey))
            keepRole(accessible, AtspiRole(role));
        // Unanswered: asked again the next time someone wants it.
        g_object_set_data(G_OBJECT(accessible), roleAskedKey, nullptr);
        g_object_unref(accessible);
    });
    if (sent)
        g_object_set_data(G_OBJECT(accessible), roleAskedKey, GUINT_TO_POINTER(1));
    else
        g_object_unref(accessible);
}

// An element's name and description, kept on the element as its role is (a field's label is
// read with every read of its text) until the element gains the focus again: a label that
// changes while its field keeps the focus is read anew on the next focus.
constexpr const char* nameKey = "murnavel-name";
constexpr const char* descriptionKey = "murnavel-description";

void forgetLabels(AtspiAccessible* accessible)
{
    g_object_set_data(G_OBJECT(accessible), nameKey, nullptr);
    g_object_set_data(G_OBJECT(accessible), descriptionKey, nullptr);
}

std::optional<QString> keptString(AtspiAccessible* accessible, const char* key,
                                  gchar* (*fetch)(AtspiAccessible*, GError**))
{
    if (const auto* kept = static_cast<const char*>(g_object_get_data(G_OBJECT(accessible), key)))
        return QString::fromUtf8(kept);
    const Asking ask(accessible);
    if (!ask.allowed())
        return std::nullopt;
    GError* error = nullptr;
    gchar* value = fetch(accessible, &error);
    if (takeError(&error) || !value) {
        g_free(value);
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(value);
    g_object_set_data_full(G_OBJECT(accessible), key, value, g_free);
    return text;
}

// The application element of an element (a new reference). Finding it climbs the tree, a
// round trip per level; an element never changes application, so the answer is kept.
AtspiAccessible* applicationOf(AtspiAccessible* accessible)
{
    static const char* const key = "murnavel-application";
    if (auto* cached = static_cast<AtspiAccessible*>(g_object_get_data(G_OBJECT(accessible), key)))
        return static_cast<AtspiAccessible*>(g_object_ref(cached));
    const Asking ask(accessible);
    if (!ask.allowed())
        return nullptr;
    GError* error = nullptr;
    AtspiAccessible* application = atspi_accessible_get_application(accessible, &error);
    if (takeError(&error) || !application)
        return nullptr;
    if (application != accessible)
        g_object_set_data_full(G_OBJECT(accessible), key, g_object_ref(application), g_object_unref);
    return application;
}

// The focused element under `node` (a new reference), searching only what is on screen.
AtspiAccessible* findFocused(AtspiAccessible* node, int depth, int& budget, bool fresh)
{
    if (--budget < 0 || depth > searchDepth)
        return nullptr;
    AtspiStateSet* set = nullptr;
    GError* error = nullptr;
    gint count = 0;
    {
        const Asking ask(node, fresh);
        if (!ask.allowed())
            return nullptr;
        set = atspi_accessible_get_state_set(node);
    }
    const bool focused = set && atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    const bool showing = set && atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
    if (set)
        g_object_unref(set);
    if (focused)
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth > 1 && !showing)
        return nullptr;
    {
        const Asking ask(node, fresh);
        if (!ask.allowed())
            return nullptr;
        count = atspi_accessible_get_child_count(node, &error);
    }
    if (takeError(&error))
        return nullptr;
    for (gint i = 0; i < count && budget > 0; ++i) {
        AtspiAccessible* child = nullptr;
        {
            const Asking ask(node, fresh);
            if (!ask.allowed())
                return nullptr;
            child = atspi_accessible_get_child_at_index(node, i, &error);
        }
        if (takeError(&error) || !child)
            continue;
        AtspiAccessible* found = findFocused(child, depth + 1, budget, fresh);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

// What an element's application is built with, kept on the element: it decides how text offsets
// count (UTF-16 for Qt, code points otherwise) and whether text written through the accessibility
// layer lands at all (the web engine Gecko acknowledges edits it never makes).
constexpr const char* toolkitKey = "murnavel-toolkit";

enum class ToolkitKind : unsigned { other = 1, qt = 2, gecko = 3 };

ToolkitKind toolkitKindOf(const char* name)
{
    if (qstrcmp(name, "Qt") == 0)
        return ToolkitKind::qt;
    if (qstrcmp(name, "Gecko") == 0)
        return ToolkitKind::gecko;
    return ToolkitKind::other;
}

std::optional<ToolkitKind> keptToolkit(AtspiAccessible* accessible)
{
    if (const auto kept = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(accessible), toolkitKey)); kept != 0)
        return ToolkitKind(kept);
    return std::nullopt;
}

std::optional<bool> keptCountsUtf16(AtspiAccessible* accessible)
{
    if (const auto kept = keptToolkit(accessible))
        return *kept == ToolkitKind::qt;
    return std::nullopt;
}

void keepToolkit(AtspiAccessible* accessible, ToolkitKind kind)
{
    g_object_set_data(G_OBJECT(accessible), toolkitKey, GUINT_TO_POINTER(unsigned(kind)));
}

class AtspiObserver;

// One text snapshot in flight: the text, the caret and the selection are asked for at once on
// the application's own connection, and the answers are put together as they come in. Replies
// arrive while libatspi dispatches, which may be inside another, blocking call: the result is
// handed on from the event loop.
class SnapshotRead
{
public:
    using Done = std::function<void(std::optional<TextSnapshot>)>;

    SnapshotRead(std::optional<bool> countsUtf16, Done done) : m_countsUtf16(countsUtf16), m_done(std::move(done)) {}

    // `countsUtf16`: how the application counts offsets, where known; else its toolkit is asked
    // along with the text, and the answer kept on the element.
    static bool start(AtspiAccessible* accessible, std::optional<bool> countsUtf16, Done done)
    {
        const AtspiObject* object = ATSPI_OBJECT(accessible);
        if (!object->app || !object->app->bus || !object->app->bus_name || !object->path
            || answering().silent.contains(QByteArray(object->app->bus_name)))
            return false;
        auto* read = new SnapshotRead(countsUtf16, std::move(done));
        read->m_busName = QByteArray(object->app->bus_name);
        const char* path = object->path;
        const auto send = [&](Part part, const char* interface, const char* method, auto&&... args) {
            DBusMessage* call = dbus_message_new_method_call(object->app->bus_name, path, interface, method);
            if (!call)
                return false;
            dbus_message_append_args(call, args..., DBUS_TYPE_INVALID);
            DBusPendingCall* pending = nullptr;
            const bool sent = dbus_connection_send_with_reply(object->app->bus, call, &pending,
                                                              int(AtspiAccessibility::callTimeout.count()))
                && pending;
            dbus_message_unref(call);
            if (!sent)
                return false;
            ++read->m_waiting;
            ++answering().pending[read->m_busName];
            auto* slot = new Slot{read, part};
            dbus_pending_call_set_notify(pending, &SnapshotRead::replied, slot, [](void* p) { delete static_cast<Slot*>(p); });
            // A call that failed at once (a closed connection) may be complete already.
            if (dbus_pending_call_get_completed(pending) && !slot->notified)
                replied(pending, slot);
            dbus_pending_call_unref(pending);
            return true;
        };
        const dbus_int32_t zero = 0;
        const dbus_int32_t toEnd = -1;
        const char* text = "org.a11y.atspi.Text";
        const char* caret = "CaretOffset";
        bool sent = send(Part::text, text, "GetText", DBUS_TYPE_INT32, &zero, DBUS_TYPE_INT32, &toEnd);
        sent = sent && send(Part::caret, "org.freedesktop.DBus.Properties", "Get", DBUS_TYPE_STRING, &text, DBUS_TYPE_STRING, &caret);
        sent = sent && send(Part::selections, text, "GetNSelections");
        sent = sent && send(Part::selection, text, "GetSelection", DBUS_TYPE_INT32, &zero);
        if (sent && !countsUtf16) {
            read->m_element = static_cast<AtspiAccessible*>(g_object_ref(accessible));
            const char* application = "org.a11y.atspi.Application";
            const char* toolkitName = "ToolkitName";
            path = "/org/a11y/atspi/accessible/root";
            sent = send(Part::toolkit, "org.freedesktop.DBus.Properties", "Get", DBUS_TYPE_STRING, &application,
                        DBUS_TYPE_STRING, &toolkitName);
        }
        if (!sent)
            read->m_failed = true;
        read->m_sending = false;
        read->finishIfDone();   // nothing sent, or every reply already in
        return true;
    }

private:
    enum class Part { text, caret, selections, selection, toolkit };
    struct Slot
    {
        SnapshotRead* read;
        Part part;
        bool notified = false;
    };

    static void replied(DBusPendingCall* pending, void* data)
    {
        auto* slot = static_cast<Slot*>(data);
        slot->notified = true;
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        const QByteArray& busName = slot->read->m_busName;
        if (--answering().pending[busName] <= 0)
            answering().pending.remove(busName);
        if (reply && !(dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR
                       && qstrcmp(dbus_message_get_error_name(reply), DBUS_ERROR_NO_REPLY) == 0))
            markHeard(busName);
        else
            answering().silent.insert(busName);
        slot->read->take(slot->part, reply);
        if (reply)
            dbus_message_unref(reply);
        --slot->read->m_waiting;
        slot->read->finishIfDone();
    }

    void take(Part part, DBusMessage* reply)
    {
        if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            if (part == Part::text || part == Part::caret)
                m_failed = true;
            return;
        }
        DBusMessageIter it;
        if (!dbus_message_iter_init(reply, &it))
            return;
        if ((part == Part::caret || part == Part::toolkit) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            DBusMessageIter variant;
            dbus_message_iter_recurse(&it, &variant);
            it = variant;
        }
        const auto nextInt = [&](dbus_int32_t& out) {
            if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32)
                return false;
            dbus_message_iter_get_basic(&it, &out);
            dbus_message_iter_next(&it);
            return true;
        };
        switch (part) {
        case Part::text:
            if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                const char* utf8 = nullptr;
                dbus_message_iter_get_basic(&it, &utf8);
                m_text = QString::fromUtf8(utf8);
            } else {
                m_failed = true;
            }
            break;
        case Part::caret:
            if (!nextInt(m_caret))
                m_failed = true;
            break;
        case Part::selections: (void)nextInt(m_selections); break;
        case Part::toolkit:
            if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
                const char* name = nullptr;
                dbus_message_iter_get_basic(&it, &name);
                const ToolkitKind kind = toolkitKindOf(name);
                m_countsUtf16 = kind == ToolkitKind::qt;
                keepToolkit(m_element, kind);
            }
            break;
        case Part::selection:
            if (!nextInt(m_selectionStart) || !nextInt(m_selectionEnd))
                m_selectionStart = m_selectionEnd = 0;
            break;
        }
    }

    void finishIfDone()
    {
        if (m_sending || m_waiting > 0)
            return;
        std::optional<TextSnapshot> snapshot;
        if (!m_failed) {
            // As the blocking reads do: the first selection when there is one, else the caret.
            const bool selected = m_selections > 0 && m_selectionStart != m_selectionEnd;
            const qint64 from = selected ? std::min(m_selectionStart, m_selectionEnd) : m_caret;
            const qint64 to = selected ? std::max(m_selectionStart, m_selectionEnd) : m_caret;
            const auto units = [&](qint64 offset) {
                return m_countsUtf16.value_or(false) ? std::clamp<qint64>(offset, 0, m_text.size())
                                                     : utf16Offset(m_text, offset);
            };
            const qint64 start = from < 0 ? -1 : units(from);
            snapshot = TextSnapshot{m_text, from < 0 ? TextRange{-1, 0} : TextRange{start, units(to) - start}};
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(m_done), snapshot] { done(snapshot); }, Qt::QueuedConnection);
        if (m_element)
            g_object_unref(m_element);
        delete this;
    }

    std::optional<bool> m_countsUtf16;
    AtspiAccessible* m_element = nullptr;   // kept while the toolkit is asked
    Done m_done;
    QByteArray m_busName;
    bool m_sending = true;
    bool m_failed = false;
    int m_waiting = 0;
    QString m_text;
    dbus_int32_t m_caret = 0;
    dbus_int32_t m_selections = 0;
    dbus_int32_t m_selectionStart = 0;
    dbus_int32_t m_selectionEnd = 0;
};

} // namespace

struct AtspiAccessibility::Private
{
    bool initialized = false;
    bool initFailed = false;
    AtspiAccessible* lastFocused = nullptr;
    // Per process, the element its latest focus event named (one reference each).
    QHash<qint32, AtspiAccessible*> focusedByProcess;
    // The focus events vouch for `lastFocused` still having the focus: no need to ask it. A
    // focus loss or a window's deactivation withdraws that.
    bool focusKnown = false;
    AtspiEventListener* listener = nullptr;
    QList<QPointer<AXObserver>> observers;
    DBusConnection* session = nullptr;
    std::unique_ptr<AtspiTrustWatcher> trust;

    AtspiTrustWatcher& trustWatcher()
    {
        if (!trust) {
            trust = std::make_unique<AtspiTrustWatcher>();
            // Once the bus is on, the focus is looked for while every application is still
            // answering, so that the first key finds it known.
            QObject::connect(trust.get(), &AtspiTrustWatcher::enabledChanged, trust.get(), [weak = self](bool enabled) {
                if (const auto d = weak.lock(); d && enabled && d->ensureInit() && !d->focusKnown)
                    d->scheduleFocusSearch();
            });
        }
        return *trust;
    }

    ~Private()
    {
        if (listener) {
            atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
            atspi_event_listener_deregister(listener, "object:text-caret-moved", nullptr);
            atspi_event_listener_deregister(listener, "object:text-selection-changed", nullptr);
            for (const char* event : {"object:property-change:accessible-role", "object:property-change:accessible-name",
                                      "object:property-change:accessible-description"})
                atspi_event_listener_deregister(listener, event, nullptr);
            atspi_event_listener_deregister(listener, "window:deactivate", nullptr);
            g_object_unref(listener);
        }
        if (a11yBus)
            dbus_connection_remove_filter(a11yBus, &Private::onBusMessage, this);
        if (lastFocused)
            g_object_unref(lastFocused);
        for (AtspiAccessible* focused : std::as_const(focusedByProcess))
            g_object_unref(focused);
        if (session) {
            dbus_connection_close(session);
            dbus_connection_unref(session);
        }
    }

    bool ensureInit();
    static void onEvent(AtspiEvent* event, void* self);
    AXElementRef wrap(AtspiAccessible* owned);
    AXElementRef focusedIn(AtspiAccessible* application);
    // `fresh`: only applications heard from a moment ago are searched; the others are pinged,
    // and their answers start the search again.
    AXElementRef searchFocus(qint32* error = nullptr, bool fresh = false);
    void remember(AtspiAccessible* focused)
    {
        if (focused == lastFocused)
            return;
        if (lastFocused)
            g_object_unref(lastFocused);
        lastFocused = static_cast<AtspiAccessible*>(g_object_ref(focused));
        focusKnown = false;
    }
    // Whether `lastFocused` has the focus, asking it only when the events do not tell. They
    // tell only while its window has the input focus: a window without accessibility sends no
    // focus event when it takes the focus.
    bool lastFocusedHasFocus(bool fresh = false)
    {
        if (!lastFocused)
            return false;
        if (focusKnown && inInputFocus(lastFocused))
            return true;
        focusKnown = hasState(lastFocused, ATSPI_STATE_FOCUSED, fresh);
        return focusKnown;
    }
    // Whether the element belongs to the process whose window has the input focus now.
    static bool inInputFocus(AtspiAccessible* element)
    {
        if (!platform::isInstalled<Workspace>())
            return true;
        const auto pid = processOf(element);
        return pid && pid == platform::service<Workspace>().inputFocusProcessID();
    }
    // An application left the accessibility bus (it quit or crashed: no focus loss came): what
    // its focus events told is dropped, and a process id that comes back is another process.
    void forgetApplication(const QByteArray& busName)
    {
        if (lastFocused && busNameOf(lastFocused) == busName) {
            g_object_unref(lastFocused);
            lastFocused = nullptr;
            focusKnown = false;
        }
        for (auto it = focusedByProcess.begin(); it != focusedByProcess.end();) {
            if (busNameOf(*it) == busName) {
                g_object_unref(*it);
                it = focusedByProcess.erase(it);
            } else {
                ++it;
            }
        }
    }
    static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* message, void* self);
    DBusConnection* a11yBus = nullptr;   // where onBusMessage is installed

    // A search for the focus when no event has told it, made from the event loop rather than
    // on the path that wanted it, and at most once a second while it finds nothing.
    bool searchScheduled = false;
    bool searchWanted = false;   // until a search finds the focus
    QElapsedTimer lastSearch;
    void scheduleFocusSearch();

    DBusConnection* sessionBus();
    std::optional<bool> readIsEnabled();
    bool writeIsEnabled(bool enabled);

    std::weak_ptr<Private> self;
};

namespace {

class AtspiObserver : public AXObserver
{
public:
    explicit AtspiObserver(qint32 processID) : m_processID(processID) {}

    qint32 addNotification(const AXElementRef& element, QStringView name) override;
    qint32 removeNotification(const AXElementRef& element, QStringView name) override;

    qint32 m_processID;
    QSet<std::pair<AtspiAccessible*, QString>> m_registrations;
};

class AtspiElement : public AXElement
{
public:
    AtspiElement(std::weak_ptr<AtspiAccessibility::Private> d, AtspiAccessible* owned)
        : m_d(std::move(d)), m_accessible(owned)
    {
    }
    ~AtspiElement() override { g_object_unref(m_accessible); }

    AtspiAccessible* accessible() const { return m_accessible; }

    // AT-SPI counts offsets in code points, but Qt's bridge passes its own UTF-16 positions
    // through unchanged; the toolkit decides which conversion applies.
    bool countsUtf16() const { return toolkit() == ToolkitKind::qt; }

    // Gecko answers an edit with success and leaves the text as it was (and its reads come from a
    // copy that trails the page), so its fields are written with keys only.
    bool takesTextWrites() const { return toolkit() != ToolkitKind::gecko; }

    ToolkitKind toolkit() const
    {
        if (!m_toolkit) {
            // Kept on the element, as every read wraps it anew.
            if (const auto kept = keptToolkit(m_accessible)) {
                m_toolkit = *kept;
                return *m_toolkit;
            }
            GError* error = nullptr;
            gchar* name = nullptr;
            if (AtspiAccessible* application = applicationOf(m_accessible)) {
                const Asking ask(application);
                if (ask.allowed())
                    name = atspi_accessible_get_toolkit_name(application, &error);
                g_object_unref(application);
            }
            // No answer at all (a silent application) is not kept: the next read asks again.
            const bool failed = takeError(&error) || !name;
            m_toolkit = failed ? ToolkitKind::other : toolkitKindOf(name);
            g_free(name);
            if (!failed)
                keepToolkit(m_accessible, *m_toolkit);
        }
        return *m_toolkit;
    }
    qint64 toUnits(const QString& text, qint64 offset) const
    {
        return countsUtf16() ? std::clamp<qint64>(offset, 0, text.size()) : utf16Offset(text, offset);
    }
    qint64 toOffset(const QString& text, qint64 units) const
    {
        return countsUtf16() ? std::clamp<qint64>(units, 0, text.size()) : codePointOffset(text, units);
    }

    std::optional<qint32> processID() const override { return processOf(m_accessible); }

    AtspiRole atspiRole() const { return roleOf(m_accessible); }

    QString role() const override
    {
        switch (atspiRole()) {
        case ATSPI_ROLE_APPLICATION: return QStringLiteral("AXApplication");
        case ATSPI_ROLE_FRAME: case ATSPI_ROLE_WINDOW: case ATSPI_ROLE_DIALOG: return QStringLiteral("AXWindow");
        case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_PASSWORD_TEXT: return QStringLiteral("AXTextField");
        case ATSPI_ROLE_TEXT: case ATSPI_ROLE_PARAGRAPH: case ATSPI_ROLE_DOCUMENT_TEXT: return QStringLiteral("AXTextArea");
        case ATSPI_ROLE_SCROLL_PANE: return QStringLiteral("AXScrollArea");
        case ATSPI_ROLE_SCROLL_BAR: return QStringLiteral("AXScrollBar");
        default: return QStringLiteral("AXGroup");
        }
    }

    bool isPassword() const { return atspiRole() == ATSPI_ROLE_PASSWORD_TEXT; }

    bool answersPromptly() const override { return mayAsk(busNameOf(m_accessible), true); }

    std::optional<bool> knownIsSecure() const override
    {
        if (const auto role = cachedRole(m_accessible))
            return *role == ATSPI_ROLE_PASSWORD_TEXT;
        askRoleInBackground(m_accessible);
        return std::nullopt;
    }

    std::optional<QString> subrole() const override
    {
        if (isPassword())
            return AXNames::secureTextFieldSubrole.toString();
        return std::nullopt;
    }

    std::optional<QString> title() const override
    {
        return keptString(m_accessible, nameKey, atspi_accessible_get_name);
    }

    // A web page's aria-label reaches AT-SPI as the accessible name (aria-description as the
    // description), so the label is the name, else the description.
    std::optional<QString> description() const override
    {
        if (auto name = title(); name && !name->isEmpty())
            return name;
        auto text = keptString(m_accessible, descriptionKey, atspi_accessible_get_description);
        if (!text || text->isEmpty())
            return std::nullopt;
        return text;
    }

    // The whole text in UTF-16, or its first `codePoints` characters; never the text of a
    // password field.
    std::optional<QString> fullText(std::optional<qint64> codePoints = std::nullopt) const
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        if (isPassword())
            return std::nullopt;
        AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        std::optional<QString> result;
        if (!takeError(&error)) {
            const gint end = codePoints ? gint(std::clamp<qint64>(*codePoints, 0, count)) : count;
            gchar* utf8 = atspi_text_get_text(text, 0, end, &error);
            if (!takeError(&error) && utf8)
                result = QString::fromUtf8(utf8);
            g_free(utf8);
        }
        g_object_unref(text);
        return result;
    }

    // The selection, or the caret, in code points.
    std::optional<std::pair<qint64, qint64>> selectionInCodePoints() const
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        std::optional<std::pair<qint64, qint64>> result;
        const gint selections = atspi_text_get_n_selections(text, &error);
        if (!takeError(&error) && selections > 0) {
            AtspiRange* range = atspi_text_get_selection(text, 0, &error);
            if (!takeError(&error) && range && range->end_offset != range->start_offset)
                result = std::pair<qint64, qint64>{std::min(range->start_offset, range->end_offset),
                                                   std::max(range->start_offset, range->end_offset)};
            g_free(range);
        }
        if (!result) {
            const gint caret = atspi_text_get_caret_offset(text, &error);
            if (!takeError(&error))
                result = std::pair<qint64, qint64>{caret, caret};
        }
        g_object_unref(text);
        return result;
    }

    std::optional<QString> value() const override { return fullText(); }

    void readTextSnapshot(std::function<void(std::optional<TextSnapshot>)> done) const override
    {
        if (knownIsSecure().value_or(true)) {   // a password field, or not known yet
            done(std::nullopt);
            return;
        }
        if (!SnapshotRead::start(m_accessible, keptCountsUtf16(m_accessible), done))
            AXElement::readTextSnapshot(std::move(done));
    }

    std::optional<TextRange> selectedTextRange() const override
    {
        const auto selection = selectionInCodePoints();
        if (!selection)
            return std::nullopt;
        if (selection->first < 0)
            return TextRange{-1, 0};
        // Offsets are converted over the text before them only, not the whole document.
        const auto text = fullText(selection->second);
        if (!text)   // a password field: its offsets as they are
            return TextRange{selection->first, selection->second - selection->first};
        const qint64 start = toUnits(*text, selection->first);
        return TextRange{start, toUnits(*text, selection->second) - start};
    }

    std::optional<qint64> numberOfCharacters() const override
    {
        if (const auto text = fullText())
            return text->size();
        return std::nullopt;
    }

    std::optional<QString> selectedText() const override
    {
        const auto text = fullText();
        const auto range = selectedTextRange();
        if (!text || !range)
            return std::nullopt;
        return text->mid(std::max<qint64>(range->location, 0), range->length);
    }

    std::optional<QString> stringForRange(TextRange range) const override
    {
        // A code point takes at least one UTF-16 unit: this many code points cover the range.
        const auto text = fullText(range.location + std::max<qint64>(range.length, 0));
        if (!text || range.location < 0 || range.length < 0 || range.location > text->size())
            return std::nullopt;
        return text->mid(range.location, range.length);
    }

    std::optional<AttributedText> attributedStringForRange(TextRange range) const override
    {
        const auto text = fullText();
        const auto plain = stringForRange(range);
        if (!text || !plain)
            return std::nullopt;
        AttributedText result{*plain, {}};
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return result;
        AtspiText* iface = atspi_accessible_get_text_iface(m_accessible);
        if (!iface)
            return result;
        GError* error = nullptr;
        gint start = 0;
        gint end = 0;
        GHashTable* attributes = atspi_text_get_attribute_run(iface, gint(toOffset(*text, range.location)),
                                                              FALSE, &start, &end, &error);
        if (!takeError(&error) && attributes) {
            GHashTableIter it;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&it, attributes);
            while (g_hash_table_iter_next(&it, &key, &value))
                result.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                                         QString::fromUtf8(static_cast<const char*>(value)));
        }
        if (attributes)
            g_hash_table_unref(attributes);
        g_object_unref(iface);
        return result;
    }

    // Web engines (Chromium, Firefox) hand an element's HTML class attribute on as the object
    // attribute "class", separated by spaces.
    std::optional<QStringList> domClassList() const override
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        GError* error = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(m_accessible, &error);
        std::optional<QStringList> result;
        if (!takeError(&error) && attributes) {
            if (const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, "class")))
                result = QString::fromUtf8(value).simplified().split(u' ', Qt::SkipEmptyParts);
        }
        if (attributes)
            g_hash_table_unref(attributes);
        return result;
    }

    AXElementRef parent() const override
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return nullptr;
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(m_accessible, &error);
        if (takeError(&error) || !parent)
            return nullptr;
        if (roleOf(parent) == ATSPI_ROLE_DESKTOP_FRAME) {
            g_object_unref(parent);
            return nullptr;
        }
        return std::make_shared<AtspiElement>(m_d, parent);
    }

    AXElementRef focusedUIElement() const override
    {
        const auto d = m_d.lock();
        if (!d || atspiRole() != ATSPI_ROLE_APPLICATION)
            return nullptr;
        return d->focusedIn(m_accessible);
    }

    AXElementRef focusedWindow() const override
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return nullptr;
        if (atspiRole() != ATSPI_ROLE_APPLICATION)
            return nullptr;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error))
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            if (hasState(child, ATSPI_STATE_ACTIVE))
                return std::make_shared<AtspiElement>(m_d, child);
            g_object_unref(child);
        }
        return nullptr;
    }

    std::optional<bool> manualAccessibility(qint32* error) const override
    {
        // A switch of web views on another platform; AT-SPI trees are always built.
        if (error)
            *error = AXError::attributeUnsupported;
        return std::nullopt;
    }
    qint32 setManualAccessibility(bool) override { return AXError::attributeUnsupported; }

    qint32 setValue(const QString& text) override
    {
        if (!takesTextWrites())
            return AXError::attributeUnsupported;
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return AXError::cannotComplete;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(m_accessible);
        if (!editable)
            return AXError::attributeUnsupported;
        GError* error = nullptr;
        const gboolean done = atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), &error);
        g_object_unref(editable);
        return takeError(&error) || !done ? AXError::cannotComplete : AXError::success;
    }

    qint32 setSelectedTextRange(TextRange range) override
    {
        if (!takesTextWrites())
            return AXError::attributeUnsupported;
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return AXError::cannotComplete;
        const auto text = fullText();
        AtspiText* iface = atspi_accessible_get_text_iface(m_accessible);
        if (!text || !iface) {
            if (iface)
                g_object_unref(iface);
            return AXError::attributeUnsupported;
        }
        const gint start = gint(toOffset(*text, std::max<qint64>(range.location, 0)));
        const gint end = gint(toOffset(*text, std::max<qint64>(range.location, 0) + std::max<qint64>(range.length, 0)));
        GError* error = nullptr;
        bool done = false;
        const gint selections = atspi_text_get_n_selections(iface, &error);
        takeError(&error);
        if (end > start) {
            done = selections > 0 ? atspi_text_set_selection(iface, 0, start, end, &error)
                                  : atspi_text_add_selection(iface, start, end, &error);
        } else {
            for (gint i = selections - 1; i >= 0; --i)
                atspi_text_remove_selection(iface, i, nullptr);
            done = atspi_text_set_caret_offset(iface, start, &error);
        }
        done = !takeError(&error) && done;
        g_object_unref(iface);
        return done ? AXError::success : AXError::cannotComplete;
    }

    qint32 setSelectedText(const QString& replacement) override
    {
        if (!takesTextWrites())
            return AXError::attributeUnsupported;
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return AXError::cannotComplete;
        const auto selection = selectionInCodePoints();
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(m_accessible);
        if (!selection || !editable) {
            if (editable)
                g_object_unref(editable);
            return AXError::attributeUnsupported;
        }
        GError* error = nullptr;
        bool done = true;
        const auto [start, end] = *selection;
        if (end > start)
            done = atspi_editable_text_delete_text(editable, gint(start), gint(end), &error) && !takeError(&error);
        const QByteArray utf8 = replacement.toUtf8();
        // The length counts bytes for GTK and the web engines, but Qt's bridge resizes the
        // text to it in UTF-16 units, so a longer length appends garbage to non-ASCII text.
        const gint length = countsUtf16() ? gint(replacement.size()) : gint(utf8.size());
        if (done)
            done = atspi_editable_text_insert_text(editable, gint(start), utf8.constData(), length, &error)
                   && !takeError(&error);
        g_object_unref(editable);
        if (!done)
            return AXError::cannotComplete;
        // Leave the caret after the inserted text, as typing would.
        if (AtspiText* iface = atspi_accessible_get_text_iface(m_accessible)) {
            const qint64 inserted = countsUtf16() ? replacement.size() : replacement.toUcs4().size();
            atspi_text_set_caret_offset(iface, gint(start + inserted), nullptr);
            g_object_unref(iface);
        }
        return AXError::success;
    }

    bool isSameElement(const AXElement& other) const override
    {
        const auto* element = dynamic_cast<const AtspiElement*>(&other);
        return element && element->m_accessible == m_accessible;
    }

    // Scrolling reads run on the main thread while a key is being pressed: each answers within
    // the shorter scrolling bound.
    struct ScrollCallBound
    {
        ScrollCallBound() { atspi_set_timeout(gint(AtspiAccessibility::scrollCallTimeout.count()), gint(AtspiAccessibility::startupTimeout.count())); }
        ~ScrollCallBound() { atspi_set_timeout(gint(AtspiAccessibility::callTimeout.count()), gint(AtspiAccessibility::startupTimeout.count())); }
        ScrollCallBound(const ScrollCallBound&) = delete;
        ScrollCallBound& operator=(const ScrollCallBound&) = delete;
    };

    std::optional<QList<AXElementRef>> childElements() const override
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        ScrollCallBound bound;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error) || count < 0)
            return std::nullopt;
        QList<AXElementRef> list;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            list.append(std::make_shared<AtspiElement>(m_d, child));
        }
        return list;
    }

    std::optional<QRect> extents() const
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        ScrollCallBound bound;
        AtspiComponent* component = atspi_accessible_get_component_iface(m_accessible);
        if (!component)
            return std::nullopt;
        GError* error = nullptr;
        AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        std::optional<QRect> result;
        if (!takeError(&error) && rect)
            result = QRect(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    }
    std::optional<QPointF> position() const override
    {
        const auto rect = extents();
        return rect ? std::optional(QPointF(rect->topLeft())) : std::nullopt;
    }
    std::optional<QSizeF> size() const override
    {
        const auto rect = extents();
        return rect ? std::optional(QSizeF(rect->size())) : std::nullopt;
    }

    // A scroll pane's bars are its children of the scroll-bar role, told apart by orientation.
    AXElementRef scrollBar(AtspiStateType orientation) const
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return nullptr;
        if (atspiRole() != ATSPI_ROLE_SCROLL_PANE)
            return nullptr;
        ScrollCallBound bound;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(m_accessible, &error);
        if (takeError(&error))
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, i, &error);
            if (takeError(&error) || !child)
                continue;
            if (atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_SCROLL_BAR && hasState(child, orientation))
                return std::make_shared<AtspiElement>(m_d, child);
            g_object_unref(child);
        }
        return nullptr;
    }
    AXElementRef verticalScrollBar() const override { return scrollBar(ATSPI_STATE_VERTICAL); }
    AXElementRef horizontalScrollBar() const override { return scrollBar(ATSPI_STATE_HORIZONTAL); }

    struct ValueRange
    {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
    };
    std::optional<ValueRange> valueRange() const
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return std::nullopt;
        ScrollCallBound bound;
        AtspiValue* value = atspi_accessible_get_value_iface(m_accessible);
        if (!value)
            return std::nullopt;
        GError* error = nullptr;
        ValueRange range;
        range.current = atspi_value_get_current_value(value, &error);
        bool failed = takeError(&error);
        range.minimum = atspi_value_get_minimum_value(value, &error);
        failed |= takeError(&error);
        range.maximum = atspi_value_get_maximum_value(value, &error);
        failed |= takeError(&error);
        g_object_unref(value);
        if (failed)
            return std::nullopt;
        return range;
    }
    // AT-SPI values run over their own range; ours over 0 ... 1.
    std::optional<double> numberValue() const override
    {
        const auto range = valueRange();
        if (!range)
            return std::nullopt;
        if (range->maximum <= range->minimum)
            return 0.0;
        return std::clamp((range->current - range->minimum) / (range->maximum - range->minimum), 0.0, 1.0);
    }
    std::optional<bool> isValueSettable() const override
    {
        const auto range = valueRange();
        if (!range)
            return std::nullopt;
        return range->maximum > range->minimum && hasState(m_accessible, ATSPI_STATE_ENABLED);
    }
    qint32 setNumberValue(double fraction) override
    {
        const Asking ask(m_accessible);
        if (!ask.allowed())
            return AXError::cannotComplete;
        const auto range = valueRange();
        if (!range || range->maximum <= range->minimum)
            return AXError::attributeUnsupported;
        ScrollCallBound bound;
        AtspiValue* value = atspi_accessible_get_value_iface(m_accessible);
        if (!value)
            return AXError::attributeUnsupported;
        GError* error = nullptr;
        const double target = range->minimum + std::clamp(fraction, 0.0, 1.0) * (range->maximum - range->minimum);
        const gboolean done = atspi_value_set_current_value(value, target, &error);
        g_object_unref(value);
        return takeError(&error) || !done ? AXError::cannotComplete : AXError::success;
    }

private:
    std::weak_ptr<AtspiAccessibility::Private> m_d;
    AtspiAccessible* m_accessible;
    mutable std::optional<ToolkitKind> m_toolkit;
};

qint32 AtspiObserver::addNotification(const AXElementRef& element, QStringView name)
{
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi)
        return AXError::illegalArgument;
    m_registrations.insert({atspi->accessible(), name.toString()});
    return AXError::success;
}

qint32 AtspiObserver::removeNotification(const AXElementRef& element, QStringView name)
{
    const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
    if (!atspi || !m_registrations.remove({atspi->accessible(), name.toString()}))
        return AXError::failure;
    return AXError::success;
}

} // namespace

// --- Private -----------------------------------------------------------------------------------

bool AtspiAccessibility::Private::ensureInit()
{
    if (initialized || initFailed)
        return initialized;
    const int status = atspi_init();
    if (status > 1) {
        initFailed = true;
        atspiLog.error(u"AT-SPI unavailable (%1)", {pub(status)});
        return false;
    }
    initialized = true;
    atspi_set_timeout(gint(callTimeout.count()), gint(startupTimeout.count()));
    // A search that found applications not yet heard from pinged them: their answers let the
    // search look again.
    answering().onAnswer = [weak = self] {
        if (const auto d = weak.lock(); d && d->searchWanted && !d->focusKnown) {
            d->lastSearch.invalidate();
            d->scheduleFocusSearch();
        }
    };
    listener = atspi_event_listener_new(&Private::onEvent, this, nullptr);
    // No name- or description-change listeners: every application's accessibility bridge sends
    // those only while someone listens, and our own suggestion chips are renamed with each key,
    // so listening made each key echo back over the bus. Labels are kept per focus instead.
    for (const char* event : {"object:state-changed:focused", "object:text-caret-moved", "object:text-selection-changed",
                              "object:property-change:accessible-role", "window:deactivate"})
        atspi_event_listener_register(listener, event, nullptr);
    // libatspi already listens for the bus's NameOwnerChanged; our filter sees it too.
    a11yBus = atspi_get_a11y_bus();
    if (a11yBus)
        dbus_connection_add_filter(a11yBus, &Private::onBusMessage, this, nullptr);
    return true;
}

DBusHandlerResult AtspiAccessibility::Private::onBusMessage(DBusConnection*, DBusMessage* message, void* self)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")
        && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                 DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
        && name[0] == ':' && newOwner[0] == '\0')
        static_cast<Private*>(self)->forgetApplication(QByteArray(name));
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void AtspiAccessibility::Private::onEvent(AtspiEvent* event, void* user)
{
    auto* d = static_cast<Private*>(user);
    const QByteArray type(event->type);
    AtspiAccessible* source = event->source;
    markHeard(busNameOf(source));
    if (source && type.startsWith("object:property-change:accessible-role")) {
        forgetRole(source);
    } else if (type.startsWith("window:deactivate")) {
        d->focusKnown = false;
    } else if (source && type.startsWith("object:state-changed:focused") && event->detail1 == 0) {
        if (source == d->lastFocused)
            d->focusKnown = false;
    } else if (source && type.startsWith("object:state-changed:focused") && event->detail1 == 1) {
        forgetRole(source);
        forgetLabels(source);
        d->remember(source);
        d->focusKnown = true;
        // Whether it is a password field is asked now, so that keys never wait for it.
        askRoleInBackground(source);
        const auto pid = processOf(source);
        if (pid) {
            AtspiAccessible*& kept = d->focusedByProcess[*pid];
            if (kept != source) {
                if (kept)
                    g_object_unref(kept);
                kept = static_cast<AtspiAccessible*>(g_object_ref(source));
            }
        }
        for (const auto& observer : d->observers) {
            auto* o = static_cast<AtspiObserver*>(observer.data());
            if (!o || !pid || o->m_processID != *pid)
                continue;
            for (const auto& [element, name] : std::as_const(o->m_registrations))
                if (name == AXNames::focusedUIElementChanged) {
                    Q_EMIT o->notificationPosted(name);
                    break;
                }
        }
    } else if (source && (type.startsWith("object:text-caret-moved") || type.startsWith("object:text-selection-changed"))) {
        const std::pair<AtspiAccessible*, QString> key{source, AXNames::selectedTextChanged.toString()};
        for (const auto& observer : d->observers)
            if (auto* o = static_cast<AtspiObserver*>(observer.data()); o && o->m_registrations.contains(key))
                Q_EMIT o->notificationPosted(key.second);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

AXElementRef AtspiAccessibility::Private::wrap(AtspiAccessible* owned)
{
    if (!owned)
        return nullptr;
    return std::make_shared<AtspiElement>(self, owned);
}

AXElementRef AtspiAccessibility::Private::focusedIn(AtspiAccessible* application)
{
    const auto pid = processOf(application);
    if (lastFocused && pid && processOf(lastFocused) == pid && lastFocusedHasFocus())
        return wrap(static_cast<AtspiAccessible*>(g_object_ref(lastFocused)));
    int budget = searchBudget;
    AtspiAccessible* found = findFocused(application, 0, budget, false);
    if (found) {   // stands in for the focus event until the next one arrives
        remember(found);
        focusKnown = true;
    }
    return wrap(found);
}

DBusConnection* AtspiAccessibility::Private::sessionBus()
{
    if (session && dbus_connection_get_is_connected(session))
        return session;
    if (session) {
        dbus_connection_unref(session);
        session = nullptr;
    }
    // Never let libdbus start a bus of its own (autolaunch) when none is running.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || access((runtime + "/bus").constData(), F_OK) != 0)
            return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    // libdbus remembers the first session address it saw; read the current one ourselves.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    session = address.isEmpty() ? dbus_bus_get_private(DBUS_BUS_SESSION, &error)
                                : dbus_connection_open_private(address.constData(), &error);
    if (session && !address.isEmpty() && !dbus_bus_register(session, &error)) {
        dbus_connection_close(session);
        dbus_connection_unref(session);
        session = nullptr;
    }
    dbus_error_free(&error);
    if (session)
        dbus_connection_set_exit_on_disconnect(session, FALSE);
    return session;
}

std::optional<bool> AtspiAccessibility::Private::readIsEnabled()
{
    DBusConnection* bus = sessionBus();
    if (!bus)
        return std::nullopt;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Get");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, int(callTimeout.count()), &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply)
        return std::nullopt;
    std::optional<bool> enabled;
    DBusMessageIter it;
    DBusMessageIter variant;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(&variant, &value);
            enabled = value;
        }
    }
    dbus_message_unref(reply);
    return enabled;
}

bool AtspiAccessibility::Private::writeIsEnabled(bool enabled)
{
    DBusConnection* bus = sessionBus();
    if (!bus)
        return false;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Set");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    DBusMessageIter it;
    DBusMessageIter variant;
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &property);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_bool_t value = enabled;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&it, &variant);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, int(callTimeout.count()), &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

// --- AtspiAccessibility ------------------------------------------------------------------------

AtspiAccessibility::AtspiAccessibility() : d(std::make_shared<Private>())
{
    d->self = d;
}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isProcessTrusted() const
{
    return d->trustWatcher().known().value_or(false);
}

bool AtspiAccessibility::isTrustAnswered() const
{
    return d->trustWatcher().known().has_value();
}

bool AtspiAccessibility::requestTrustWithPrompt()
{
    d->writeIsEnabled(true);
    const bool enabled = d->readIsEnabled().value_or(false);
    d->trustWatcher().adopt(enabled);
    return enabled;
}

void AtspiAccessibility::requestTrust()
{
    d->trustWatcher().requestEnable();
}

void AtspiAccessibility::observeTrust(QObject* context, std::function<void(bool)> onChange)
{
    QObject::connect(&d->trustWatcher(), &AtspiTrustWatcher::enabledChanged, context,
                     [onChange = std::move(onChange)](bool enabled) { onChange(enabled); });
}

qint32 AtspiAccessibility::ownProcessID() const
{
    return qint32(getpid());
}

void AtspiAccessibility::Private::scheduleFocusSearch()
{
    if (searchScheduled || (lastSearch.isValid() && lastSearch.elapsed() < 1000))
        return;
    searchScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [weak = self] {
        const auto d = weak.lock();
        if (!d)
            return;
        d->searchScheduled = false;
        d->lastSearch.start();
        d->searchWanted = !d->searchFocus(nullptr, true);
    });
}

AXElementRef AtspiAccessibility::knownFocusedElement()
{
    if (auto own = QtFocusElement::current())
        return own;
    if (!d->ensureInit())
        return nullptr;
    if (d->lastFocused && d->focusKnown) {
        // Another window has the input focus: one without accessibility (nothing is known of
        // its field), or one whose focus event is still on its way.
        if (!Private::inInputFocus(d->lastFocused))
            return nullptr;
        return d->wrap(static_cast<AtspiAccessible*>(g_object_ref(d->lastFocused)));
    }
    d->scheduleFocusSearch();
    return nullptr;
}

AXElementRef AtspiAccessibility::lastKnownFocusedElement(qint32 processID)
{
    if (!d->ensureInit())
        return nullptr;
    AtspiAccessible* focused = d->focusedByProcess.value(processID);
    return focused ? d->wrap(static_cast<AtspiAccessible*>(g_object_ref(focused))) : nullptr;
}

AXElementRef AtspiAccessibility::systemWideFocusedElement(qint32* error)
{
    const auto fail = [error](qint32 code) -> AXElementRef {
        if (error)
            *error = code;
        return nullptr;
    };
    if (!d->ensureInit())
        return fail(AXError::apiDisabled);
    if (error)
        *error = AXError::success;
    // Our own window's field is answered here: asking our own tree over the bus would wait on
    // this very thread.
    if (auto own = QtFocusElement::current())
        return own;
    return d->searchFocus(error);
}

AXElementRef AtspiAccessibility::Private::searchFocus(qint32* error, bool fresh)
{
    const auto fail = [error](qint32 code) -> AXElementRef {
        if (error)
            *error = code;
        return nullptr;
    };
    if (lastFocusedHasFocus(fresh))
        return wrap(static_cast<AtspiAccessible*>(g_object_ref(lastFocused)));

    // No focus event yet (we started after the user clicked): search the applications.
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return fail(AXError::apiDisabled);
    GError* gerror = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &gerror);
    if (takeError(&gerror)) {
        g_object_unref(desktop);
        return fail(AXError::apiDisabled);
    }
    int budget = searchBudget;
    AtspiAccessible* found = nullptr;
    // The search asks every element on screen for its state, one round trip each: what it
    // finds stands in for the focus event until the next one arrives.
    for (gint i = 0; i < count && !found && budget > 0; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &gerror);
        if (takeError(&gerror) || !application)
            continue;
        if (processOf(application) != qint32(getpid()))
            found = findFocused(application, 0, budget, fresh);
        g_object_unref(application);
    }
    g_object_unref(desktop);
    if (!found)
        return fail(AXError::noValue);
    remember(found);
    focusKnown = true;
    askRoleInBackground(found);
    return wrap(found);
}

AXElementRef AtspiAccessibility::focusedApplication(qint32* error)
{
    const auto focused = systemWideFocusedElement(error);
    if (!focused)
        return nullptr;
    if (dynamic_cast<const QtFocusElement*>(focused.get())) {   // ours: no other application
        if (error)
            *error = AXError::noValue;
        return nullptr;
    }
    AtspiAccessible* application = applicationOf(static_cast<const AtspiElement*>(focused.get())->accessible());
    if (!application) {
        if (error)
            *error = AXError::noValue;
        return nullptr;
    }
    return d->wrap(application);
}

AXElementRef AtspiAccessibility::applicationElement(qint32 processID)
{
    if (!d->ensureInit())
        return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    AXElementRef result;
    for (gint i = 0; !takeError(&error) && i < count && !result; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (takeError(&error) || !application)
            continue;
        if (processOf(application) == processID)
            result = d->wrap(application);
        else
            g_object_unref(application);
    }
    g_object_unref(desktop);
    return result;
}

std::unique_ptr<AXObserver> AtspiAccessibility::createObserver(qint32 processID)
{
    if (!d->ensureInit())
        return nullptr;
    auto observer = std::make_unique<AtspiObserver>(processID);
    d->observers.removeAll(nullptr);
    d->observers << observer.get();
    return observer;
}

bool AtspiAccessibility::launchAuthorizationReset(const QString&, std::function<void()>)
{
    return false;   // no per-application grant exists on Linux
}
