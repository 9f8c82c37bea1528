/*
 * Swallows a mouse press that matches the chord, along with its release, and queues the handler.
 * The press sets a flag that the next release of the same button clears; everything else passes
 * through. A tap the system disabled is enabled again from within handle().
 */
#include "keys/mousechordtap.h"

#include "keys/hotkeymatching.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

const Log& log()
{
    static const Log instance(u"hotkey");
    return instance;
}

// Together 0x1E0000. Event flags of 0x130000 are cut to 0x120000 before the comparison, so the
// extra 0x10000 bit does not block a match.
constexpr quint64 tapModifierBits = 0x20000 | 0x40000 | 0x80000 | 0x100000;

} // namespace

MouseChordTap::MouseChordTap(HotkeyChord chord, std::function<void()> handler)
    : m_chord(std::move(chord))
    , m_handler(std::make_shared<std::function<void()>>(std::move(handler)))
{
}

MouseChordTap::~MouseChordTap()
{
    invalidate();
}

bool MouseChordTap::install(EventTaps& taps)
{
    if (m_tap)
        return true;
    m_tap = taps.createMouseChordTap(m_chord, [this](const GlobalMouseEvent& event) { return handle(event); });
    if (!m_tap) {
        log().notice(u"mouse chord tap create failed (button=%1)", {pub(m_chord.mouseButton)});
        return false;
    }
    log().notice(u"mouse chord tap installed (button=%1)", {pub(m_chord.mouseButton)});
    return true;
}

void MouseChordTap::invalidate()
{
    m_tap.reset();
}

bool MouseChordTap::handle(const GlobalMouseEvent& event)
{
    using Type = GlobalMouseEvent::Type;
    switch (event.type) {
    case Type::release:
        // Modifiers are not compared here, because the user may let go of them before the button.
        // A release of another button passes and leaves the flag set.
        if (m_swallowNextUp && event.button == m_chord.mouseButton) {
            m_swallowNextUp = false;
            return false;
        }
        return true;
    case Type::tapDisabledByTimeout:
    case Type::tapDisabledByUserInput:
        if (m_tap)
            m_tap->enable();
        return true;
    default:
        break;
    }
    // Only the four modifier keys count here; a chord that holds caps lock, numeric pad, help
    // or function therefore never matches on this path.
    if (event.button != m_chord.mouseButton || (event.flags & tapModifierBits) != chordModifierBits(m_chord.modifiers))
        return true;
    // Set before the press is swallowed, so that its release is recognised even if the queued
    // handler has not run yet.
    m_swallowNextUp = true;
    log().notice(u"mouse chord tap fired (button=%1)", {pub(m_chord.mouseButton)});
    // Never inside the tap callback: the handler may reinstall this very tap.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handler = m_handler] { (*handler)(); }, Qt::QueuedConnection);
    return false;
}
