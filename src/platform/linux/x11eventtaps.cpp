/*
 * Catches global key and mouse chords, watches presses and finds the windows under the pointer,
 * over an X connection of its own. Passive grabs on the root window bring events in; a socket
 * notifier wakes dispatch(), which drains the queue and calls the handlers. Each handle returned
 * to a caller names its grab by id and removes it when destroyed. Grab requests fail
 * asynchronously, so they run between X11ErrorTrap::begin() and end(), whose sync may pull events
 * into Xlib's queue; queueDispatch() then has to follow.
 */
#include "platform/linux/x11eventtaps.h"

#include "platform/linux/x11errortrap.h"
#include "platform/linux/x11heldshortcut.h"
#include "platform/log.h"
#include "platform/x11keytable.h"

#include <QApplication>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

const Log& log()
{
    static const Log instance(u"hotkey");
    return instance;
}

// X reports held buttons in the same state word as the modifiers; cleanState() strips them, so a
// chord still matches while another button is down.
constexpr unsigned int buttonMasks = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// Chords count left, right, middle from 0, while X counts left, middle, right from 1 and uses 4 to
// 7 for scrolling. Later buttons are therefore shifted by 5: chord button 5 is X button 10.
unsigned int xButton(int button)
{
    switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    case 3: return 8;
    case 4: return 9;
    default: return unsigned(button) + 5;
    }
}

// The inverse of xButton(): X button 10 gives 5. Scroll buttons have no chord number, and 4 to 7
// come out as -1 to 2, so a scroll must be told by the event's type.
int chordButton(unsigned int xbutton)
{
    switch (xbutton) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return int(xbutton) - 5;
    }
}

bool isScrollButton(unsigned int xbutton) { return xbutton >= 4 && xbutton <= 7; }

// Latin-1 keysyms equal their code points, and those with 0x01 in the top byte carry a Unicode
// code point below it: 0x010020ac gives the euro sign. Other keysyms, such as arrows, give an
// empty string.
QString keysymText(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return QString(QChar(char16_t(keysym)));
    if ((keysym & 0xff000000) == 0x01000000) {
        const char32_t cp = char32_t(keysym & 0x00ffffff);
        return QString::fromUcs4(&cp, 1);
    }
    return {};
}

} // namespace

struct X11EventTaps::Private : std::enable_shared_from_this<Private>
{
    struct KeyGrab
    {
        HotkeyChord chord;
        // The keys actually grabbed. They are stored because the ungrab must name the same ones
        // after the keymap has changed.
        QList<KeyCode> keycodes;
        unsigned int mask = 0;
        std::function<void(const GlobalKeyEvent&)> onKeyDown;
    };
    struct ButtonGrab
    {
        HotkeyChord chord;
        unsigned int button = 1;
        unsigned int mask = 0;
        std::function<bool(const GlobalMouseEvent&)> handle;
        bool swallowing = false; // inside a swallowed press, until its release
    };
    // A tap that asks for modifiers to be added to a click; 0 asks for none.
    struct Stamp
    {
        std::function<quint64(const GlobalMouseEvent&)> stamp;
    };
    // A press kept from its application until the release. flags joins what all stamps asked for;
    // pressState tells which modifiers were really down, so that replay() adds only the missing
    // ones.
    struct Held
    {
        unsigned int button = 0;
        QPoint pressAt;
        QPoint releaseAt;
        quint64 flags = 0;
        unsigned int pressState = 0;
    };

    Display* display = nullptr;
    Window root = 0;
    // The modifier bit NumLock has in the current keymap, 0 if it has none.
    unsigned int numLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // One counter serves the grabs, stamps and monitors, so an id is never found in two of the
    // maps.
    int nextId = 1;
    QHash<int, KeyGrab> keyGrabs;
    QHash<int, ButtonGrab> buttonGrabs;
    QHash<int, Stamp> stamps;
    // Grabbed keys seen going down and not yet up. It filters auto-repeat and tells when the held
    // chord's key is released.
    QSet<KeyCode> keysDown;
    std::optional<Held> held;
    // The chord of the shortcut that fired last, while its key or modifiers are down; the
    // modifiers are followed through XKB state events, as their releases go to the focus.
    int xkbEventBase = -1;
    std::optional<std::pair<KeyCode, unsigned int>> heldChord;
    unsigned int downModifiers = 0;
    // Press monitors over XInput2 raw events (every device, whoever has the focus or a grab).
    int xiOpcode = -1;
    QHash<int, std::function<void(int)>> pressMonitors;

    // A new selection replaces this connection's earlier one for the same devices, so the empty
    // mask turns the raw events off.
    void selectRawPresses(bool on)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) {
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawKeyPress);
        }
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISelectEvents(display, root, &mask, 1);
        XFlush(display);
    }

    void onGeneric(XGenericEventCookie& cookie)
    {
        // XGetEventData() allocates the event's data, so once it succeeds every path must reach
        // XFreeEventData().
        if (cookie.extension != xiOpcode || !XGetEventData(display, &cookie))
            return;
        std::optional<int> pressed;
        // Key presses are reported without saying which key it was.
        if (cookie.evtype == XI_RawKeyPress) {
            pressed = EventTaps::keyPress;
        } else if (cookie.evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            if (!isScrollButton(unsigned(raw->detail)))
                pressed = chordButton(unsigned(raw->detail));
        }
        XFreeEventData(display, &cookie);
        if (!pressed)
            return;
        const auto monitors = pressMonitors; // a handler may remove monitors
        for (const auto& onPress : monitors)
            onPress(*pressed);
    }

    // NumLock has no part in a chord, so a chord works with it on or off. Caps Lock does: a
    // key chord does not match with it on (the key then stays with the application), while
    // a mouse chord ignores it.
    QList<unsigned int> lockVariants(bool withCapsLock = false) const
    {
        // A passive grab matches the modifier state exactly, so each lock combination needs a grab
        // of its own. With NumLock on Mod2 and Caps Lock included these are 0, Mod2, Lock and
        // Lock|Mod2.
        QList<unsigned int> variants{0};
        if (numLockMask)
            variants.append(numLockMask);
        if (withCapsLock) {
            variants.append(LockMask);
            if (numLockMask)
                variants.append(LockMask | numLockMask);
        }
        return variants;
    }

    // Leaves only the modifiers that decide a chord: Control with NumLock on Mod2 and the left
    // button down is 0x114 and becomes 0x004.
    unsigned int cleanState(unsigned int state) const
    {
        return state & ~(LockMask | numLockMask | buttonMasks);
    }

    quint64 flagsFromState(unsigned int state, const HotkeyChord* chord) const
    {
        quint64 flags = 0;
        if (state & ShiftMask)
            flags |= X11KeyTable::flagShift;
        if (state & LockMask)
            flags |= X11KeyTable::flagAlphaShift;
        if (state & Mod1Mask)
            flags |= X11KeyTable::flagAlternate;
        if (state & ControlMask) {
            // Control stands for Control and Command alike; report what the chord asks for.
            const quint64 asked = chord ? chord->modifiers & (X11KeyTable::flagControl | X11KeyTable::flagCommand) : 0;
            flags |= asked ? asked : X11KeyTable::flagControl;
        }
        return flags;
    }

    // A sync may read events off the socket into Xlib's queue, where the notifier no longer sees
    // them, so a drain is queued by hand. Queued rather than direct, it keeps handlers from
    // running inside the call that adds or removes a grab. With the notifier as context, the call
    // is dropped once the notifier is gone.
    void queueDispatch()
    {
        QMetaObject::invokeMethod(notifier.get(), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->dispatch();
        }, Qt::QueuedConnection);
    }

    // Rebuilds the button grabs from the two maps, so callers change the maps first and call this
    // afterwards.
    void regrabButtons()
    {
        XUngrabButton(display, AnyButton, AnyModifier, root);
        // The synchronous pointer mode freezes the pointer at a press until XAllowEvents(), which
        // leaves time to decide whether the press is swallowed or passed on.
        const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        if (!stamps.isEmpty()) {
            // One grab of every button sees every press; chord taps are asked first.
            XGrabButton(display, AnyButton, AnyModifier, root, False, events, GrabModeSync, GrabModeAsync, None, None);
            return;
        }
        // Caps Lock variants are added unless the chord's own mask already contains that bit.
        for (const ButtonGrab& grab : std::as_const(buttonGrabs))
            for (const unsigned int variant : lockVariants(!(grab.mask & LockMask)))
                XGrabButton(display, grab.button, grab.mask | variant, root, False, events, GrabModeSync,
                            GrabModeAsync, None, None);
    }

    // Must see the same keycodes and numLockMask as the grab did, or some variants stay grabbed.
    void ungrabKeys(const KeyGrab& grab)
    {
        for (const KeyCode kc : grab.keycodes)
            for (const unsigned int variant : lockVariants())
                XUngrabKey(display, kc, grab.mask | variant, root);
    }

    // The key that gives the code's keysym in this keymap; F13 to F24, which keymaps may name
    // otherwise, else at their place.
    KeyCode keycodeOf(quint16 macKeyCode) const
    {
        if (const auto sym = X11KeyTable::keysym(macKeyCode))
            if (const KeyCode kc = XKeysymToKeycode(display, *sym))
                return kc;
        // A keycode outside the server's range would make the grab fail with BadValue. 0 stands
        // for no key, as X keycodes start at 8.
        int minKeycode = 0, maxKeycode = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        const auto placed = X11KeyTable::functionKeyKeycode(macKeyCode);
        return placed && int(*placed) >= minKeycode && int(*placed) <= maxKeycode ? KeyCode(*placed) : KeyCode(0);
    }

    // Looks up keycodeOf() in reverse by trying each code. The lowest match wins, and 0 is also
    // the answer when nothing matches.
    quint16 macKeyCode(KeyCode kc) const
    {
        for (quint16 code = 0; code < X11KeyTable::keyCodeEnd; ++code)
            if (keycodeOf(code) == kc)
                return code;
        return 0;
    }

    // The keys of a chord in the keymap as it is now.
    QList<KeyCode> keycodesOf(const HotkeyChord& chord) const
    {
        QList<KeyCode> keycodes;
        // Key code 0 counts as not set here, so a chord needing that key has to name its
        // character.
        if (chord.keyCode != 0)
            if (const KeyCode kc = keycodeOf(chord.keyCode))
                keycodes.append(kc);
        if (!chord.character.isEmpty()) {
            // Every key that types the chord's character without modifiers, in this layout.
            int minKeycode = 0, maxKeycode = 0;
            XDisplayKeycodes(display, &minKeycode, &maxKeycode);
            for (int kc = minKeycode; kc <= maxKeycode; ++kc) {
                const QString text = keysymText(XkbKeycodeToKeysym(display, KeyCode(kc), 0, 0));
                // The key's text is lowered but the chord's character is not, so the latter must
                // be lower case to match. The key found by code above is not added twice.
                if (!text.isEmpty() && text.toLower() == chord.character && !keycodes.contains(KeyCode(kc)))
                    keycodes.append(KeyCode(kc));
            }
        }
        return keycodes;
    }

    // Nothing is reported here: a grab held by another client shows up as an error at the caller's
    // X11ErrorTrap::end().
    void grabKeys(const KeyGrab& grab)
    {
        for (const KeyCode kc : grab.keycodes)
            for (const unsigned int variant : lockVariants())
                XGrabKey(display, kc, grab.mask | variant, root, False, GrabModeAsync, GrabModeAsync);
    }

    // The keyboard map changed (a layout switch, a keyboard plugged in): each chord's keys
    // may be others now, and NumLock another modifier.
    void regrabKeys()
    {
        const unsigned int numLock = XkbKeysymToModifiers(display, XK_Num_Lock);
        const bool numLockMoved = numLock != numLockMask;
        QList<int> moved;
        X11ErrorTrap::begin(display);
        for (auto it = keyGrabs.begin(); it != keyGrabs.end(); ++it) {
            QList<KeyCode> keycodes = keycodesOf(it->chord);
            if (keycodes == it->keycodes && !numLockMoved)
                continue;
            // The old grabs go while numLockMask still has its old value, since that value is part
            // of what was grabbed.
            ungrabKeys(*it);
            // The release of a key that is no longer grabbed may not arrive here, and a stale
            // entry would make its next press look like auto-repeat.
            for (const KeyCode kc : std::as_const(it->keycodes))
                keysDown.remove(kc);
            it->keycodes = std::move(keycodes);
            moved.append(it.key());
        }
        // New grabs are made only after every old one is gone. If two chords swap keys in the new
        // layout, ungrabbing the second chord's old key later would undo the first chord's new
        // grab.
        numLockMask = numLock;
        for (const int id : std::as_const(moved))
            grabKeys(keyGrabs[id]);
        // A refused chord stays registered and its handle stays valid; only the log tells of it.
        if (const int error = X11ErrorTrap::end(display))
            log().notice(u"key grab refused after the keyboard map changed (error %1)", {pub(error)});
        // Button grabs do not depend on keycodes, only on the NumLock bit in their variants.
        if (numLockMoved) {
            X11ErrorTrap::begin(display);
            regrabButtons();
            (void)X11ErrorTrap::end(display);
        }
    }

    // Drains Xlib's queue completely, because the notifier reports only what is still on the
    // socket. The destructor sets display to null, which also ends the loop.
    void dispatch()
    {
        while (display && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case KeyPress: onKeyPress(event.xkey); break;
            case KeyRelease:
                keysDown.remove(KeyCode(event.xkey.keycode));
                checkChordReleased();
                break;
            case ButtonPress: onButtonPress(event.xbutton); break;
            case ButtonRelease: onButtonRelease(event.xbutton); break;
            case MotionNotify: onMotion(event.xmotion); break;
            case MappingNotify:
                // Xlib caches the keymap, and regrabKeys() looks keys up in that cache, so the
                // refresh has to come first.
                XRefreshKeyboardMapping(&event.xmapping);
                if (event.xmapping.request != MappingPointer)
                    regrabKeys();
                break;
            case GenericEvent: onGeneric(event.xcookie); break;
            default:
                // The server assigns the XKB event number at run time, so it cannot be a case
                // label.
                if (xkbEventBase >= 0 && event.type == xkbEventBase) {
                    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
                    if (xkb.any.xkb_type == XkbStateNotify) {
                        downModifiers = xkb.state.base_mods;
                        checkChordReleased();
                    }
                }
                break;
            }
        }
    }

    // Marks the chord held until its key and modifiers are up: what a handler posts meanwhile
    // waits for the release (see X11HeldShortcut).
    void holdChord(KeyCode kc, unsigned int mask)
    {
        // Lock modifiers are left out; only the chord's other modifiers delay the release.
        heldChord = {kc, mask & ~(LockMask | numLockMask)};
        X11HeldShortcut::shared().hold();
        if (xkbEventBase < 0)
            return;
        // Events are selected before the state is read: a modifier let go before the read shows in
        // the state, a later one arrives as an event. The other order could miss a release in
        // between.
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierBaseMask, XkbModifierBaseMask);
        XkbStateRec state{};
        downModifiers = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.base_mods : 0;
    }

    // Runs after each change to the keys or modifiers and acts once both are up. For Ctrl+Alt+K,
    // releasing K first changes nothing yet; the hold ends when Ctrl and Alt are up as well.
    void checkChordReleased()
    {
        if (!heldChord || keysDown.contains(heldChord->first))
            return;
        // Without XKB the modifiers cannot be followed: the key's release has to do.
        if (xkbEventBase >= 0 && (downModifiers & heldChord->second) != 0)
            return;
        heldChord.reset();
        // Without a held chord the modifiers are of no interest, so the events stop until the next
        // holdChord().
        if (xkbEventBase >= 0)
            XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierBaseMask, 0);
        X11HeldShortcut::shared().letGo();
    }

    void onKeyPress(const XKeyEvent& key)
    {
        const KeyCode kc = KeyCode(key.keycode);
        // With detectable auto-repeat a held key sends presses without releases: one press.
        if (keysDown.contains(kc))
            return;
        keysDown.insert(kc);
        const auto grabs = keyGrabs; // a handler may add or remove monitors
        for (const KeyGrab& grab : grabs) {
            // Chords may share a key and differ in modifiers, so the state picks the right one.
            // Lock bits are removed on both sides of the comparison.
            if (!grab.keycodes.contains(kc) || cleanState(key.state) != (grab.mask & ~LockMask))
                continue;
            // The hold starts before the handler runs, so whatever the handler posts already finds
            // it in place.
            holdChord(kc, grab.mask);
            GlobalKeyEvent e;
            e.keyCode = macKeyCode(kc);
            e.modifierFlags = flagsFromState(key.state, &grab.chord);
            e.charactersIgnoringModifiers = keysymText(XkbKeycodeToKeysym(display, kc, 0, 0));
            grab.onKeyDown(e);
        }
    }

    GlobalMouseEvent mouseEvent(GlobalMouseEvent::Type type, unsigned int xbutton, unsigned int state, QPoint at,
                                const HotkeyChord* chord) const
    {
        GlobalMouseEvent e;
        e.type = type;
        e.button = chordButton(xbutton);
        e.flags = flagsFromState(state, chord);
        e.position = at;
        return e;
    }

    // The pointer is frozen when this is called, so each path has to end in XAllowEvents();
    // otherwise it would stay frozen for the whole desktop. A matching chord tap decides alone,
    // and the stamps are asked only when no chord matches.
    void onButtonPress(const XButtonEvent& press)
    {
        const QPoint at(press.x_root, press.y_root);
        for (auto it = buttonGrabs.begin(); it != buttonGrabs.end(); ++it) {
            if (it->button != press.button || cleanState(press.state) != (it->mask & ~LockMask))
                continue;
            // The handler may remove its own grab, which invalidates the iterator, so the function
            // and id are copied and the id is looked up again afterwards.
            const auto handle = it->handle;
            const int id = it.key();
            const bool pass = handle(mouseEvent(GlobalMouseEvent::Type::press, press.button, press.state, at, &it->chord));
            if (buttonGrabs.contains(id))
                buttonGrabs[id].swallowing = !pass;
            // ReplayPointer gives the press to the window below as if there were no grab;
            // AsyncPointer thaws the pointer but keeps the press, and the events up to its
            // release, here.
            XAllowEvents(display, pass ? ReplayPointer : AsyncPointer, CurrentTime);
            // Without the flush the request could wait in Xlib's output buffer with the pointer
            // still frozen.
            XFlush(display);
            return;
        }
        quint64 flags = 0;
        const auto type = isScrollButton(press.button) ? GlobalMouseEvent::Type::scroll : GlobalMouseEvent::Type::press;
        // All stamps are asked and their answers joined: one asking for Shift and another for Alt
        // give a click with both.
        for (const Stamp& s : std::as_const(stamps))
            flags |= s.stamp(mouseEvent(type, press.button, press.state, at, nullptr));
        if (flags == 0) {
            XAllowEvents(display, ReplayPointer, CurrentTime);
        } else {
            // Hold the press back; it is replayed, modified, at its release.
            held = Held{press.button, at, at, flags, press.state};
            XAllowEvents(display, AsyncPointer, CurrentTime);
        }
        XFlush(display);
    }

    // Only the latest position is kept, so a replayed drag goes straight from the press to the
    // release point. The stamps hear of the motion, but their answers are ignored, as the flags
    // were settled at the press.
    void onMotion(const XMotionEvent& motion)
    {
        if (!held)
            return;
        held->releaseAt = QPoint(motion.x_root, motion.y_root);
        if (!isScrollButton(held->button))
            for (const Stamp& s : std::as_const(stamps))
                s.stamp(mouseEvent(GlobalMouseEvent::Type::drag, held->button, motion.state, held->releaseAt, nullptr));
    }

    void onButtonRelease(const XButtonEvent& release)
    {
        const QPoint at(release.x_root, release.y_root);
        for (auto it = buttonGrabs.begin(); it != buttonGrabs.end(); ++it) {
            // The application never saw this press, so it must not see the release either; the
            // chord tap gets it instead.
            if (it->button == release.button && it->swallowing) {
                it->swallowing = false;
                const auto handle = it->handle;
                handle(mouseEvent(GlobalMouseEvent::Type::release, release.button, release.state, at, &it->chord));
                return;
            }
        }
        // A press that was passed on unmodified leaves nothing held, and another button's release
        // does not end the gesture.
        if (!held || held->button != release.button)
            return;
        // held is cleared before the stamps and replay() run, so removeButtonGrab() cannot replay
        // the same gesture again.
        const Held gesture = *std::exchange(held, std::nullopt);
        if (!isScrollButton(gesture.button))
            for (const Stamp& s : std::as_const(stamps))
                s.stamp(mouseEvent(GlobalMouseEvent::Type::release, gesture.button, release.state, at, nullptr));
        replay(gesture, at);
    }

    // Repeats a held click through XTest with the stamped modifiers down around it. It also serves
    // with flags 0, which gives the plain click.
    void replay(const Held& gesture, QPoint releaseAt)
    {
        // Our grab would catch the replayed click: lift it for the replay. The requests are
        // handled in order on this connection, so the grab returns after the click.
        XUngrabPointer(display, CurrentTime);
        XUngrabButton(display, AnyButton, AnyModifier, root);
        QList<KeyCode> pressed;
        // Only modifiers not already down are pressed: for Shift and Alt with Shift held by the
        // user, just Alt is faked. Faking Shift too would also release it under the user's finger.
        const quint64 physical = flagsFromState(gesture.pressState, nullptr);
        for (const quint32 sym : X11KeyTable::modifierKeysyms(gesture.flags & ~physical))
            if (const KeyCode kc = XKeysymToKeycode(display, sym))
                pressed.append(kc);
        for (const KeyCode kc : pressed)
            XTestFakeKeyEvent(display, kc, True, CurrentTime);
        // The pointer may have moved since the press, so it returns there first; a drag then moves
        // on to the release point before letting go.
        XTestFakeMotionEvent(display, -1, gesture.pressAt.x(), gesture.pressAt.y(), CurrentTime);
        XTestFakeButtonEvent(display, gesture.button, True, CurrentTime);
        if (releaseAt != gesture.pressAt)
            XTestFakeMotionEvent(display, -1, releaseAt.x(), releaseAt.y(), CurrentTime);
        XTestFakeButtonEvent(display, gesture.button, False, CurrentTime);
        // The modifiers go up after the button, in reverse order, so that both the press and the
        // release carry them.
        for (auto it = pressed.crbegin(); it != pressed.crend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        regrabButtons();
        XFlush(display);
    }

    // Ends one key chord; an unknown id does nothing.
    void removeKeyGrab(int id)
    {
        if (!display)
            return;
        if (const auto it = keyGrabs.find(id); it != keyGrabs.end()) {
            X11ErrorTrap::begin(display);
            ungrabKeys(*it);
            // A key held while its grab goes sends its release elsewhere.
            for (const KeyCode kc : std::as_const(it->keycodes))
                keysDown.remove(kc);
            keyGrabs.erase(it);
            // If the forgotten key belonged to the held chord, no release event will come for it,
            // so the hold is checked here.
            checkChordReleased();
            (void)X11ErrorTrap::end(display);
            queueDispatch();
        }
    }

    void removeButtonGrab(int id)
    {
        if (!display)
            return;
        // Chord taps and stamps share the id sequence, so at most one of the two maps has this id.
        const bool removed = buttonGrabs.remove(id) > 0 || stamps.remove(id) > 0;
        if (!removed)
            return;
        if (stamps.isEmpty() && held) {
            // The tap goes mid-gesture: let the held click go on unmodified.
            Held gesture = *std::exchange(held, std::nullopt);
            // With no flags left replay() adds no modifiers, and the click reaches its application
            // instead of being lost.
            gesture.flags = 0;
            replay(gesture, gesture.releaseAt);
        }
        X11ErrorTrap::begin(display);
        regrabButtons();
        (void)X11ErrorTrap::end(display);
        queueDispatch();
    }
};

// Owns one key or button grab: destroying it gives the grab back. The weak pointer lets it outlive
// the X11EventTaps object, after which it does nothing.
class X11EventTaps::Grab : public EventTapHandle
{
public:
    Grab(std::weak_ptr<Private> d, int id, bool isKey) : m_d(std::move(d)), m_id(id), m_isKey(isKey) {}
    ~Grab() override
    {
        if (const auto d = m_d.lock()) {
            if (m_isKey)
                d->removeKeyGrab(m_id);
            else
                d->removeButtonGrab(m_id);
        }
    }

private:
    std::weak_ptr<Private> m_d;
    int m_id;
    bool m_isKey;
};

// Owns one press callback. Raw events are selected once for all monitors, so only the last one to
// go switches them off.
class X11EventTaps::PressMonitor : public EventTapHandle
{
public:
    PressMonitor(std::weak_ptr<Private> d, int id) : m_d(std::move(d)), m_id(id) {}
    ~PressMonitor() override
    {
        const auto d = m_d.lock();
        if (!d || !d->display)
            return;
        d->pressMonitors.remove(m_id);
        if (d->pressMonitors.isEmpty()) {
            X11ErrorTrap::begin(d->display);
            d->selectRawPresses(false);
            (void)X11ErrorTrap::end(d->display);
        }
    }

private:
    std::weak_ptr<Private> m_d;
    int m_id;
};

// If the display cannot be opened, the object still exists with a null display, and the public
// methods then return null, false or an empty result.
X11EventTaps::X11EventTaps(const QByteArray& displayName)
    : d(std::make_shared<Private>())
{
    // For a null name Xlib uses the DISPLAY environment variable.
    d->display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!d->display) {
        log().error(u"cannot open the X display for global shortcuts");
        return;
    }
    // From here on the display stays adopted by the trap until forget(), so later stray errors do
    // not end the process.
    X11ErrorTrap::begin(d->display);
    d->root = DefaultRootWindow(d->display);
    d->numLockMask = XkbKeysymToModifiers(d->display, XK_Num_Lock);
    Bool supported = False;
    // A held key then repeats as presses without releases in between, which is what onKeyPress()
    // filters through keysDown.
    XkbSetDetectableAutoRepeat(d->display, True, &supported);
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    // Without XKB the base stays -1, and a chord counts as released as soon as its key is up.
    if (!XkbQueryExtension(d->display, &xkbOpcode, &d->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor))
        d->xkbEventBase = -1;
    // A client has to announce its XInput 2 version before it uses that version's requests; if
    // this is refused, addPressMonitor() returns null.
    int xiEvent = 0, xiError = 0, xiMajor = 2, xiMinor = 0;
    if (XQueryExtension(d->display, "XInputExtension", &d->xiOpcode, &xiEvent, &xiError)
        && XIQueryVersion(d->display, &xiMajor, &xiMinor) != Success)
        d->xiOpcode = -1;
    (void)X11ErrorTrap::end(d->display);
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
    // The state owns the notifier, so a strong pointer in the lambda would form a cycle and never
    // be freed. Locking the weak one keeps the state alive while dispatch() runs.
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                     [weak = std::weak_ptr<Private>(d)] {
                         if (const auto self = weak.lock())
                             self->dispatch();
                     });
}

X11EventTaps::~X11EventTaps()
{
    if (!d->display)
        return;
    // The notifier goes first, as it watches a socket that is about to close.
    d->notifier.reset();
    // No release event can arrive after this, so the shared hold is ended here; otherwise what
    // waits on it would stay waiting.
    if (d->heldChord) {
        d->heldChord.reset();
        X11HeldShortcut::shared().letGo();
    }
    // The trap is keyed by the Display pointer, which a later connection might get again.
    X11ErrorTrap::forget(d->display);
    XCloseDisplay(d->display); // the server drops every grab of the connection
    // Tells handles that still reach the shared state that there is nothing left to ungrab.
    d->display = nullptr;
}

bool X11EventTaps::isAvailable() const
{
    return d->display != nullptr;
}

// Returns null for a mouse chord, for a chord no key in this keymap can produce, and when the grab
// is refused.
std::unique_ptr<EventTapHandle> X11EventTaps::addKeyMonitor(const HotkeyChord& chord,
    std::function<void(const GlobalKeyEvent&)> onKeyDown)
{
    if (!d->display || chord.mouseButton >= 0)
        return nullptr;
    Private::KeyGrab grab;
    grab.chord = chord;
    grab.mask = X11KeyTable::modifierMask(chord.modifiers);
    grab.onKeyDown = std::move(onKeyDown);
    grab.keycodes = d->keycodesOf(chord);
    if (grab.keycodes.isEmpty())
        return nullptr;
    X11ErrorTrap::begin(d->display);
    d->grabKeys(grab);
    // One error is enough to refuse the chord, yet other keys or lock variants may have been
    // grabbed, so all of them are released again.
    if (const int error = X11ErrorTrap::end(d->display)) {
        log().notice(u"key grab refused (error %1)", {pub(error)});
        X11ErrorTrap::begin(d->display);
        d->ungrabKeys(grab);
        (void)X11ErrorTrap::end(d->display);
        return nullptr;
    }
    const int id = d->nextId++;
    d->keyGrabs.insert(id, std::move(grab));
    d->queueDispatch();
    return std::make_unique<Grab>(d, id, true);
}

std::unique_ptr<EventTapHandle> X11EventTaps::addMouseMonitor(const HotkeyChord&, std::function<void(const GlobalMouseEvent&)>)
{
    return nullptr; // only a grab sees another client's clicks on X11
}

// Unlike a key grab, the entry is stored before the request, since regrabButtons() works from the
// map. On refusal it is taken out and the grabs are rebuilt without it.
std::unique_ptr<EventTapHandle> X11EventTaps::createMouseChordTap(const HotkeyChord& chord,
    std::function<bool(const GlobalMouseEvent&)> handle)
{
    if (!d->display || chord.mouseButton < 0)
        return nullptr;
    Private::ButtonGrab grab;
    grab.chord = chord;
    grab.button = xButton(chord.mouseButton);
    grab.mask = X11KeyTable::modifierMask(chord.modifiers);
    grab.handle = std::move(handle);
    const int id = d->nextId++;
    d->buttonGrabs.insert(id, std::move(grab));
    X11ErrorTrap::begin(d->display);
    d->regrabButtons();
    if (const int error = X11ErrorTrap::end(d->display)) {
        log().notice(u"button grab refused (error %1)", {pub(error)});
        d->buttonGrabs.remove(id);
        X11ErrorTrap::begin(d->display);
        d->regrabButtons();
        (void)X11ErrorTrap::end(d->display);
        return nullptr;
    }
    d->queueDispatch();
    return std::make_unique<Grab>(d, id, false);
}

// The first stamp replaces the separate chord grabs with one grab of every button, which fails as
// a whole if another client holds a button grab on the root window. The rollback then restores the
// chord grabs.
std::unique_ptr<EventTapHandle> X11EventTaps::createStampingTap(std::function<quint64(const GlobalMouseEvent&)> stamp)
{
    if (!d->display)
        return nullptr;
    const int id = d->nextId++;
    d->stamps.insert(id, Private::Stamp{std::move(stamp)});
    X11ErrorTrap::begin(d->display);
    d->regrabButtons();
    if (X11ErrorTrap::end(d->display) != 0) {
        d->stamps.remove(id);
        X11ErrorTrap::begin(d->display);
        d->regrabButtons();
        (void)X11ErrorTrap::end(d->display);
        return nullptr;
    }
    d->queueDispatch();
    return std::make_unique<Grab>(d, id, false);
}

namespace {

// Replies to requests sent together, read in one wait; unread ones are discarded.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb replies come from malloc, so they are released with free(). Callers see a failure as a null
// reply.
template <typename Reply>
XcbReply<Reply> takeReply(Reply* reply, xcb_generic_error_t* error)
{
    std::free(error);
    return XcbReply<Reply>(reply, &std::free);
}

} // namespace

// Walks down from the topmost window and collects those under the point, ending after the first
// that is not ours or at maxCount. With our panel above an editor above a terminal, the result is
// the panel and the editor.
QList<StackedWindow> X11EventTaps::windowsAt(QPoint position, int maxCount) const
{
    QList<StackedWindow> result;
    if (!d->display || maxCount <= 0)
        return result;
    // Only on the xcb platform is winId() an X window id. Windows without a handle are skipped
    // because winId() would create one.
    QHash<WId, QWindow*> own;
    if (QApplication::platformName() == u"xcb")
        for (QWindow* window : QApplication::allWindows())
            if (window->handle())
                own.insert(window->winId(), window);

    // The pointer is sampled every few tens of milliseconds while dwell is on: every top-level
    // window's attributes and geometry are asked for at once, one round trip for the lot, not
    // two per window.
    xcb_connection_t* connection = XGetXCBConnection(d->display);
    xcb_generic_error_t* error = nullptr;
    const auto tree = takeReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, d->root), &error), error);
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(size_t(std::max(count, 0)));
    std::vector<xcb_get_geometry_cookie_t> geometryCookies(size_t(std::max(count, 0)));
    // The requests are only sent here; the replies are collected in the next loop.
    for (int i = 0; i < count; ++i) {
        attributeCookies[size_t(i)] = xcb_get_window_attributes(connection, children[i]);
        geometryCookies[size_t(i)] = xcb_get_geometry(connection, children[i]);
    }
    int i = count - 1; // topmost last in the list
    for (; i >= 0 && result.size() < maxCount; --i) {
        error = nullptr;
        const auto attributes = takeReply(
            xcb_get_window_attributes_reply(connection, attributeCookies[size_t(i)], &error), error);
        error = nullptr;
        const auto geometry = takeReply(xcb_get_geometry_reply(connection, geometryCookies[size_t(i)], &error), error);
        // A window may vanish after the tree was read, which gives a null reply; it is skipped
        // like an unmapped one.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (!QRect(geometry->x, geometry->y, geometry->width, geometry->height).contains(position))
            continue;
        // A window manager puts our window inside a frame of its own.
        QWindow* mine = own.value(children[i]);
        // This costs one more round trip, but only for windows under the point. Just the frame's
        // direct children are looked at.
        if (!mine) {
            error = nullptr;
            const auto frame = takeReply(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, children[i]), &error), error);
            if (frame) {
                const xcb_window_t* inner = xcb_query_tree_children(frame.get());
                const int n = xcb_query_tree_children_length(frame.get());
                for (int j = 0; j < n && !mine; ++j)
                    mine = own.value(inner[j]);
            }
        }
        StackedWindow window;
        window.isOwn = mine != nullptr;
        if (mine) {
            window.identifier = mine->objectName();
            window.ignoresMouse = mine->flags().testFlag(Qt::WindowTransparentForInput);
            // A widget's window carries the widget's identifier.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowHandle() == mine) {
                    window.identifier = widget->objectName();
                    window.ignoresMouse = window.ignoresMouse || widget->testAttribute(Qt::WA_TransparentForMouseEvents);
                }
            }
        }
        result.append(window);
        if (!window.isOwn) {
            // This window's replies have been read already, so the discard loop must start at the
            // next one.
            --i;
            break;
        }
    }
    // xcb would keep replies nobody collects for as long as the connection lives.
    for (; i >= 0; --i) {
        xcb_discard_reply(connection, attributeCookies[size_t(i)].sequence);
        xcb_discard_reply(connection, geometryCookies[size_t(i)].sequence);
    }
    return result;
}

std::optional<QPoint> X11EventTaps::pointerPosition() const
{
    if (!d->display)
        return std::nullopt;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // False means that the pointer is on another screen than this root window.
    if (!XQueryPointer(d->display, d->root, &rootReturn, &child, &x, &y, &wx, &wy, &mask))
        return std::nullopt;
    return QPoint(x, y);
}

bool X11EventTaps::capsLockOn() const
{
    if (!d->display)
        return false;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // The pointer's state word carries the keyboard's lock modifiers too.
    return XQueryPointer(d->display, d->root, &rootReturn, &child, &x, &y, &wx, &wy, &mask) && (mask & LockMask);
}

std::unique_ptr<EventTapHandle> X11EventTaps::addPressMonitor(std::function<void(int button)> onPress)
{
    if (!d->display || d->xiOpcode < 0)
        return nullptr;
    const int id = d->nextId++;
    // The first monitor switches the raw events on for all. It does so before it is stored, so a
    // refusal leaves no entry behind.
    if (d->pressMonitors.isEmpty()) {
        X11ErrorTrap::begin(d->display);
        d->selectRawPresses(true);
        if (X11ErrorTrap::end(d->display) != 0)
            return nullptr;
    }
    d->pressMonitors.insert(id, std::move(onPress));
    d->queueDispatch();
    return std::make_unique<PressMonitor>(d, id);
}
