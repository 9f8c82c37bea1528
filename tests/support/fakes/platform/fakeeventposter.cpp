/*
 * Turns each post into an Event and passes it through record(), which logs it or uses up one
 * requested failure. Logged key code and text events then go on to the connected poster, whose
 * answer becomes the result. Media, modifier, mouse and scroll posts end at the log.
 */
#include "support/fakes/platform/fakeeventposter.h"

// The failure count is shared by all kinds of posts: after failNextPosts(2) the next two return
// false, whatever they are, and the third is logged.
bool FakeEventPoster::record(Event event)
{
    if (m_failures > 0) {
        --m_failures;
        return false;
    }
    m_events.append(std::move(event));
    return true;
}

// Other kinds are left out, modifier releases included, so a line's index can differ from the
// event's index in events(). Flags of 131072 print as 0x20000.
QStringList FakeEventPoster::keyLog() const
{
    QStringList lines;
    for (const Event& e : m_events) {
        const QString direction = e.keyDown ? QStringLiteral("down") : QStringLiteral("up");
        const QString flags = QStringLiteral("0x") + QString::number(e.flags, 16);
        if (e.kind == Event::Kind::keyCode)
            lines.append(direction + u' ' + QString::number(e.keyCode) + u' ' + flags);
        else if (e.kind == Event::Kind::unicode)
            lines.append(QStringLiteral("text ") + direction + u' ' + e.text + u' ' + flags);
    }
    return lines;
}

bool FakeEventPoster::postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32> target)
{
    Event e;
    e.kind = Event::Kind::keyCode;
    e.keyCode = keyCode;
    e.flags = flags;
    e.keyDown = keyDown;
    e.targetProcessID = target;
    // Recording comes before forwarding, so an event that the connected poster rejects still stays
    // in the log.
    if (!record(e))
        return false;
    // With no poster connected, being recorded is enough for success.
    return !m_forward || m_forward->postKeyCode(keyCode, flags, keyDown, target);
}

bool FakeEventPoster::postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32> target)
{
    Event e;
    e.kind = Event::Kind::unicode;
    e.text = text;
    e.flags = flags;
    e.keyDown = keyDown;
    e.targetProcessID = target;
    if (!record(e))
        return false;
    return !m_forward || m_forward->postUnicodeText(text, flags, keyDown, target);
}

bool FakeEventPoster::postMediaKey(int keyType, bool keyDown)
{
    Event e;
    e.kind = Event::Kind::media;
    e.mediaKeyType = keyType;
    e.keyDown = keyDown;
    return record(e);
}

bool FakeEventPoster::postModifierRelease(quint16 modifierKeyCode, quint64 hardwareFlags)
{
    Event e;
    e.kind = Event::Kind::modifierRelease;
    e.keyCode = modifierKeyCode;
    e.flags = hardwareFlags;
    e.keyDown = false;
    return record(e);
}

bool FakeEventPoster::postMouseButton(int button, bool down, QPoint position, quint64 flags)
{
    Event e;
    e.kind = Event::Kind::mouseButton;
    e.button = button;
    e.keyDown = down;
    e.position = position;
    e.flags = flags;
    return record(e);
}

// keyDown keeps its default of true here, which counts when whole events are compared.
bool FakeEventPoster::postScroll(int deltaX, int deltaY, quint64 flags)
{
    Event e;
    e.kind = Event::Kind::scroll;
    e.deltaX = deltaX;
    e.deltaY = deltaY;
    e.flags = flags;
    return record(e);
}

bool FakeEventPoster::postWheelAt(QPoint position, int wheel1, int wheel2)
{
    Event e;
    e.kind = Event::Kind::wheelAt;
    e.position = position;
    e.deltaY = wheel1;
    e.deltaX = wheel2;
    return record(e);
}

bool FakeEventPoster::postMouseMove(QPoint position)
{
    Event e;
    e.kind = Event::Kind::mouseMove;
    e.position = position;
    return record(e);
}
