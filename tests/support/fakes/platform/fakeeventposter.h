#pragma once

#include "platform/inputeventposter.h"
#include "platform/keyeventposter.h"

#include <QList>
#include <QString>

#include <optional>

// Records every synthetic event posted through it, in order, and hands each key event on to
// the desktop it is connected to (the fake desktop's focused field), so tests can check both
// what was posted and what it typed.
class FakeEventPoster : public KeyEventPoster, public InputEventPoster
{
public:
    struct Event
    {
        enum class Kind { keyCode, unicode, media, modifierRelease, mouseButton, scroll, wheelAt, mouseMove };
        Kind kind = Kind::keyCode;
        quint16 keyCode = 0;   // keyCode, modifierRelease
        QString text;          // unicode
        quint64 flags = 0;
        bool keyDown = true;   // key, unicode, media, mouse button: down or up
        std::optional<qint32> targetProcessID;
        int mediaKeyType = 0;
        int button = 0;
        QPoint position;
        int deltaX = 0;
        int deltaY = 0;   // scroll; wheelAt: wheel1 (deltaY) and wheel2 (deltaX) in pixels
        bool operator==(const Event&) const = default;
    };

    // Where key events go after being recorded; none by default.
    void forwardKeysTo(KeyEventPoster* desktop) { m_forward = desktop; }

    // The next `count` posts fail to create their event (nothing is recorded for them).
    void failNextPosts(int count) { m_failures = count; }
    void setHardwareModifierFlags(quint64 flags) { m_hardwareFlags = flags; }

    [[nodiscard]] const QList<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }
    // Key events in a compact form: "down 18 0x20000", "up 0 0x0", "text down é 0x0".
    [[nodiscard]] QStringList keyLog() const;

    bool postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;
    bool postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;
    bool postMediaKey(int keyType, bool keyDown) override;
    [[nodiscard]] quint64 hardwareModifierFlags() const override { return m_hardwareFlags; }
    bool postModifierRelease(quint16 modifierKeyCode, quint64 hardwareFlags) override;
    bool postMouseButton(int button, bool down, QPoint position, quint64 flags) override;
    bool postScroll(int deltaX, int deltaY, quint64 flags) override;
    bool postWheelAt(QPoint position, int wheel1, int wheel2) override;
    bool postMouseMove(QPoint position) override;

private:
    bool record(Event event);

    QList<Event> m_events;
    KeyEventPoster* m_forward = nullptr;
    int m_failures = 0;
    quint64 m_hardwareFlags = 0;
};
