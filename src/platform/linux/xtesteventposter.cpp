/*
 * Turns key, text, media key and mouse requests into XTest events on an X connection of its own. A
 * post method checks isAvailable() and hands a closure to whenDeliverable(), which runs it at once
 * or queues it until X11HeldShortcut signals the release, so a result of true can mean queued. Key
 * codes come from keycodeOrSpare(), which lends an unused key to a keysym the layout lacks until a
 * timer clears it, and key events leave through fakeKey(). The keymap belongs to the whole
 * display, so borrowed keys must be cleared before the connection closes.
 */
#include "platform/linux/xtesteventposter.h"

#include "platform/linux/x11errortrap.h"
#include "platform/linux/x11heldshortcut.h"
#include "platform/linux/x11ownkeypresses.h"
#include "platform/log.h"
#include "platform/x11keytable.h"

#include <QHash>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

const Log& log()
{
    static const Log instance(u"CGKeyPost");
    return instance;
}

// How long a spare key code keeps its borrowed keysym after the last use.
constexpr int restoreDelayMs = 400;

// Gives the keysym that stands for a character. Control characters map to their keys, since the
// Latin-1 rule below does not cover them.
KeySym keysymForCodePoint(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return XK_Return;
    if (cp == U'\t')
        return XK_Tab;
    if (cp == 0x08)
        return XK_BackSpace;
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff))
        return cp; // Latin-1 keysyms are their code points
    // X reserves this range for Unicode: the code point is added to 0x01000000, so U+20AC becomes
    // 0x010020AC.
    return 0x01000000 | cp;
}

// X counts the middle button as 2 and the right one as 3, and keeps 4 to 7 for the wheel, so
// further buttons start at 8; button 5 becomes 10.
unsigned int xButton(int button)
{
    switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    case 3: return 8; // back
    case 4: return 9; // forward
    default: return unsigned(button) + 5;
    }
}

} // namespace

struct XTestEventPoster::Private
{
    Display* display = nullptr;
    bool hasXTest = false;
    // Key codes that carried no keysym at construction, highest first and at most eight.
    QList<KeyCode> spares;
    // Counts borrows and is not itself an index; borrowSpare() reduces it modulo the number of
    // spares.
    int nextSpare = 0;
    // The spares that hold a keysym now, each listed once, for restoreKeyboardMapping() to clear.
    QList<KeyCode> borrowed;
    QTimer restoreTimer;
    // Modifier keys pressed with a key-down, released with its key-up.
    QHash<KeyCode, QList<KeyCode>> heldModifiers;
    // Events held back while a shortcut's chord is down, in order.
    QList<std::function<bool()>> deferred;
    QMetaObject::Connection releasedConnection;

    // Posts now, or once the chord of a shortcut that has just fired is up: until then the
    // shortcut's grab would take the event, or its modifiers would change it.
    template <typename Post>
    bool whenDeliverable(Post&& post)
    {
        // A non-empty queue also holds back new events, even if the chord is already up; otherwise
        // they would overtake the ones that wait.
        if (deferred.isEmpty() && !X11HeldShortcut::shared().isHeld())
            return post();
        deferred.append(std::function<bool()>(std::forward<Post>(post)));
        // Only says that the event was accepted: its real result is not known yet and is dropped
        // later in postDeferred().
        return true;
    }

    void postDeferred()
    {
        // The queue is emptied before the posts run, so that whenDeliverable() can send directly
        // again afterwards.
        const QList<std::function<bool()>> posts = std::exchange(deferred, {});
        for (const auto& post : posts)
            (void)post();
        XFlush(display);
    }

    // Collects keys that have no keysym at any level, searching down from the highest key code.
    void findSpareKeycodes()
    {
        int minKeycode = 0, maxKeycode = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        int perKeycode = 0;
        KeySym* map = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
        if (!map)
            return;
        for (int kc = maxKeycode; kc >= minKeycode && spares.size() < 8; --kc) {
            bool empty = true;
            // The map is one flat array with perKeycode entries per key: with a minimum of 8 and 7
            // entries each, key code 10 starts at index 14.
            for (int i = 0; i < perKeycode; ++i)
                empty = empty && map[(kc - minKeycode) * perKeycode + i] == NoSymbol;
            if (empty)
                spares.append(KeyCode(kc));
        }
        XFree(map);
    }

    // The key code that types `keysym` in group 0, and whether it needs Shift; 0 when none.
    KeyCode keycodeFor(KeySym keysym, bool* needsShift)
    {
        // XKeysymToKeycode may find the keysym in another group or on a higher level, where
        // pressing the key with at most Shift would type something else. Only levels 0 and 1 of
        // group 0 are accepted; on a US layout `a` is found on level 0 and `A` on level 1 of the
        // same key. Anything else returns 0, and the caller borrows a spare.
        const KeyCode kc = XKeysymToKeycode(display, keysym);
        if (kc == 0)
            return 0;
        for (int level = 0; level < 2; ++level) {
            if (XkbKeycodeToKeysym(display, kc, 0, level) == keysym) {
                *needsShift = level == 1;
                return kc;
            }
        }
        return 0;
    }

    // Puts `keysym` on the next spare key for the whole display. Returns 0 if there are no spares
    // or the server refuses the change. With eight spares the ninth borrow overwrites the first.
    KeyCode borrowSpare(KeySym keysym)
    {
        if (spares.isEmpty())
            return 0;
        // Round robin, so that a client still reading the last borrowed key finds it intact.
        const KeyCode kc = spares[nextSpare++ % spares.size()];
        // The same keysym goes on both levels, so the key types it whether or not Shift is down.
        KeySym syms[2] = {keysym, keysym};
        X11ErrorTrap::begin(display);
        XChangeKeyboardMapping(display, kc, 2, syms, 1);
        if (X11ErrorTrap::end(display) != 0)
            return 0;
        if (!borrowed.contains(kc))
            borrowed.append(kc);
        // Each borrow restarts the countdown, so a run of borrows is cleared together, after the
        // last of them.
        restoreTimer.start(restoreDelayMs);
        return kc;
    }

    KeyCode keycodeOrSpare(KeySym keysym, bool* needsShift)
    {
        // Must come before the lookup: it takes in the MappingNotify of earlier borrows, so a
        // keysym that is already on a spare is found there, and a key-up can reach the key its
        // key-down used.
        drainEvents();
        *needsShift = false;
        if (const KeyCode kc = keycodeFor(keysym, needsShift))
            return kc;
        *needsShift = false;
        return borrowSpare(keysym);
    }

    // Keeps Xlib's copy of the keymap current: layouts change, and so do the keys we borrow.
    void drainEvents()
    {
        // This connection has no windows and only keymap changes matter here, so other events are
        // discarded.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
        }
    }

    // The keys to hold for `flags`. A modifier that has no key in the current keymap is left out,
    // and the event is sent without it.
    QList<KeyCode> modifierKeys(quint64 flags)
    {
        QList<KeyCode> keys;
        for (const quint32 sym : X11KeyTable::modifierKeysyms(flags))
            if (const KeyCode kc = XKeysymToKeycode(display, sym))
                keys.append(kc);
        return keys;
    }

    // Every key event goes out here: the global key monitor is told which presses are ours.
    void fakeKey(KeyCode kc, bool down)
    {
        // The note precedes the send, because the monitor's thread could otherwise see the press
        // before it is listed. Releases are not noted: the monitor matches only presses.
        if (down)
            X11OwnKeyPresses::shared().notePosted(kc);
        XTestFakeKeyEvent(display, kc, down ? True : False, CurrentTime);
    }

    void press(const QList<KeyCode>& keys, bool down)
    {
        if (down) {
            for (const KeyCode kc : keys)
                fakeKey(kc, true);
        } else {
            // Released in reverse, like nested keys: Control, Shift going down come up as Shift,
            // Control.
            for (auto it = keys.crbegin(); it != keys.crend(); ++it)
                fakeKey(*it, false);
        }
    }

    // Sends one half of a stroke, down or up, in its own trap. False means either that no key was
    // found or that the server reported an error.
    bool postStroke(const X11KeyTable::KeyStroke& stroke, bool keyDown)
    {
        X11ErrorTrap::begin(display);
        const bool sent = sendStroke(stroke, keyDown);
        // end() stands first so that the trap is closed even when nothing was sent; with `sent`
        // first, && would skip it.
        return X11ErrorTrap::end(display) == 0 && sent;
    }

    // Inside an error trap: false when the stroke has no key here (nothing was sent).
    bool sendStroke(const X11KeyTable::KeyStroke& stroke, bool keyDown)
    {
        const auto keysym = X11KeyTable::keysym(stroke.macKeyCode);
        if (!keysym)
            return false;
        bool needsShift = false;
        // This may call borrowSpare(), which opens a second trap inside the caller's, so traps
        // have to nest.
        const KeyCode kc = keycodeOrSpare(*keysym, &needsShift);
        if (kc == 0)
            return false;
        if (keyDown) {
            // A layout that puts the keysym on the shifted level needs Shift to type it.
            const QList<KeyCode> modifiers = modifierKeys(stroke.macFlags | (needsShift ? X11KeyTable::flagShift : 0));
            press(modifiers, true);
            // Remembered by key code, so that the key-up releases exactly the modifiers pressed
            // here, whatever flags come with it.
            heldModifiers.insert(kc, modifiers);
            fakeKey(kc, true);
        } else {
            fakeKey(kc, false);
            // take() also removes the entry. For a key-up with no key-down before it the list is
            // empty, and only the key itself is released.
            press(heldModifiers.take(kc), false);
        }
        return true;
    }

    // A complete press and release with the modifiers held around it, so nothing has to be
    // remembered in heldModifiers.
    bool tap(KeyCode kc, const QList<KeyCode>& modifiers)
    {
        X11ErrorTrap::begin(display);
        press(modifiers, true);
        fakeKey(kc, true);
        fakeKey(kc, false);
        press(modifiers, false);
        return X11ErrorTrap::end(display) == 0;
    }
};

XTestEventPoster::XTestEventPoster(const QByteArray& displayName)
    : d(std::make_unique<Private>())
{
    d->display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!d->display) {
        log().error(u"cannot open the X display for synthetic input");
        // The display stays null, which makes isAvailable() false, so the post methods return
        // before they touch the connection.
        return;
    }
    X11ErrorTrap::begin(d->display);
    int event = 0, error = 0, major = 0, minor = 0;
    d->hasXTest = XTestQueryExtension(d->display, &event, &error, &major, &minor);
    (void)X11ErrorTrap::end(d->display);
    if (!d->hasXTest)
        log().error(u"the X server has no XTest extension");
    d->findSpareKeycodes();
    // This connection has no receiver object that would end it, and the lambda holds `this`, so
    // the handle is kept for the destructor to disconnect.
    d->releasedConnection = QObject::connect(&X11HeldShortcut::shared(), &X11HeldShortcut::released,
                                             [this] { d->postDeferred(); });
    d->restoreTimer.setSingleShot(true);
    QObject::connect(&d->restoreTimer, &QTimer::timeout, [this] { restoreKeyboardMapping(); });
}

XTestEventPoster::~XTestEventPoster()
{
    // Comes first, also without a display: X11HeldShortcut is shared, and a later release must not
    // call into a destroyed poster.
    QObject::disconnect(d->releasedConnection);
    if (!d->display)
        return;
    // The server keeps a changed keymap after the client has gone, so the borrowed keys are
    // cleared while the connection is still open.
    restoreKeyboardMapping();
    X11ErrorTrap::forget(d->display);
    XCloseDisplay(d->display);
}

bool XTestEventPoster::isAvailable() const
{
    return d->display && d->hasXTest;
}

// Gives the borrowed keys back by clearing both of their levels. Runs when the timer fires and on
// destruction; with nothing borrowed it only stops the timer.
void XTestEventPoster::restoreKeyboardMapping()
{
    d->restoreTimer.stop();
    if (!d->display || d->borrowed.isEmpty())
        return;
    X11ErrorTrap::begin(d->display);
    for (const KeyCode kc : std::as_const(d->borrowed)) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d->display, kc, 2, none, 1);
    }
    (void)X11ErrorTrap::end(d->display);
    d->borrowed.clear();
    // Brings Xlib's own keymap up to date, so that later lookups do not find keysyms on keys that
    // were just cleared.
    d->drainEvents();
}

// The process argument is unused: XTest input enters at the server and goes wherever the focus is.
bool XTestEventPoster::postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32>)
{
    if (!isAvailable())
        return false;
    // The arguments are captured by value, because a deferred closure runs after this call has
    // returned.
    return d->whenDeliverable([=, this]() -> bool {
        // Text-editing chords go as this desktop's bindings: the strokes before the last are
        // whole taps sent with the key-down; the last one goes down and up with the key.
        const QList<X11KeyTable::KeyStroke> strokes = X11KeyTable::editingChordStrokes(keyCode, flags);
        bool ok = true;
        if (keyDown) {
            for (qsizetype i = 0; i + 1 < strokes.size(); ++i)
                ok = d->postStroke(strokes[i], true) && d->postStroke(strokes[i], false) && ok;
        }
        // Needs at least one stroke in the list. The call stands before `ok`, so the last stroke
        // goes out even if an earlier one failed.
        return d->postStroke(strokes.last(), keyDown) && ok;
    });
}

// Sends down and up for each stroke in turn. Unlike two postKeyCode() calls, all strokes share one
// outer trap, and the pair is deferred as one unit.
bool XTestEventPoster::postKeyCodePair(quint16 keyCode, quint64 flags, std::optional<qint32>)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const QList<X11KeyTable::KeyStroke> strokes = X11KeyTable::editingChordStrokes(keyCode, flags);
        X11ErrorTrap::begin(d->display);
        bool sent = true;
        for (const X11KeyTable::KeyStroke& stroke : strokes) {
            const bool down = d->sendStroke(stroke, true);
            const bool up = d->sendStroke(stroke, false);
            sent = down && up && sent;
        }
        return X11ErrorTrap::end(d->display) == 0 && sent;
    });
}

bool XTestEventPoster::postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32>)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        if (!keyDown)
            return true; // typed whole on its key-down
        bool ok = true;
        // toUcs4() joins surrogate pairs, so a character beyond U+FFFF is one code point and needs
        // one key.
        for (const char32_t cp : text.toUcs4()) {
            bool needsShift = false;
            const KeyCode kc = d->keycodeOrSpare(keysymForCodePoint(cp), &needsShift);
            if (kc == 0) {
                // A character without a key is skipped and the rest is still typed, but the result
                // is false.
                ok = false;
                continue;
            }
            // Shift in the flags must not change the character the text names.
            quint64 keyFlags = flags & ~X11KeyTable::flagShift;
            // With Shift in `flags`, the text "a" is still typed without Shift, while "A" gets it
            // back here if the layout has it on the shifted level.
            if (needsShift)
                keyFlags |= X11KeyTable::flagShift;
            ok = d->tap(kc, d->modifierKeys(keyFlags)) && ok;
        }
        return ok;
    });
}

bool XTestEventPoster::postMediaKey(int keyType, bool keyDown)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const auto keysym = X11KeyTable::mediaKeysym(keyType);
        if (!keysym)
            return false;
        bool needsShift = false;
        const KeyCode kc = d->keycodeOrSpare(*keysym, &needsShift);
        if (kc == 0)
            return false;
        X11ErrorTrap::begin(d->display);
        d->fakeKey(kc, keyDown);
        return X11ErrorTrap::end(d->display) == 0;
    });
}

// Asks the server for its current modifier state, which costs a round trip. Without a display the
// answer is 0, the same as when nothing is held.
quint64 XTestEventPoster::hardwareModifierFlags() const
{
    if (!d->display)
        return 0;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d->display, DefaultRootWindow(d->display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    quint64 flags = 0;
    if (mask & ShiftMask)
        flags |= X11KeyTable::flagShift;
    if (mask & LockMask)
        flags |= X11KeyTable::flagAlphaShift;
    // One X modifier sets two flags: Shift and Control together give flagShift, flagControl and
    // flagCommand.
    if (mask & ControlMask) // Control also stands in for Command here
        flags |= X11KeyTable::flagControl | X11KeyTable::flagCommand;
    if (mask & Mod1Mask)
        flags |= X11KeyTable::flagAlternate;
    return flags;
}

// Releases a modifier key unless `hardwareFlags` says it is really held down.
bool XTestEventPoster::postModifierRelease(quint16 modifierKeyCode, quint64 hardwareFlags)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const auto keysym = X11KeyTable::keysym(modifierKeyCode);
        if (!keysym)
            return false;
        // Codes 56 and 60 count as Shift, 58 and 61 as Alternate, and every other code is checked
        // against flagControl.
        const quint64 flagOfKey = modifierKeyCode == 56 || modifierKeyCode == 60 ? X11KeyTable::flagShift
                                  : modifierKeyCode == 58 || modifierKeyCode == 61 ? X11KeyTable::flagAlternate
                                                                                   : X11KeyTable::flagControl;
        if (hardwareFlags & flagOfKey)
            return true; // the user holds it
        // No spare is borrowed here: releasing one would not lift the modifier that is down.
        const KeyCode kc = XKeysymToKeycode(d->display, *keysym);
        if (kc == 0)
            return false;
        X11ErrorTrap::begin(d->display);
        d->fakeKey(kc, false);
        return X11ErrorTrap::end(d->display) == 0;
    });
}

// The modifiers stay down between the two halves of a click. They are worked out anew from `flags`
// on each call, not remembered as for keys, so the release needs the same flags as the press.
bool XTestEventPoster::postMouseButton(int button, bool down, QPoint position, quint64 flags)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const QList<KeyCode> modifiers = d->modifierKeys(flags);
        X11ErrorTrap::begin(d->display);
        if (down) {
            // The pointer moves first so that the button acts at `position`; -1 means the screen
            // the pointer is on.
            XTestFakeMotionEvent(d->display, -1, position.x(), position.y(), CurrentTime);
            d->press(modifiers, true);
            XTestFakeButtonEvent(d->display, xButton(button), True, CurrentTime);
        } else {
            XTestFakeMotionEvent(d->display, -1, position.x(), position.y(), CurrentTime);
            // The button goes up before the modifiers, so that its release event still carries
            // them.
            XTestFakeButtonEvent(d->display, xButton(button), False, CurrentTime);
            d->press(modifiers, false);
        }
        return X11ErrorTrap::end(d->display) == 0;
    });
}

bool XTestEventPoster::postMouseClicks(int button, int count, QPoint position, quint64 flags)
{
    if (!isAvailable())
        return false;
    // One batch: under a window manager that takes each press to focus the window and then
    // replays it (openbox), a round trip between the clicks of a double click loses one of its
    // presses now and then.
    return d->whenDeliverable([=, this]() -> bool {
        const QList<KeyCode> modifiers = d->modifierKeys(flags);
        X11ErrorTrap::begin(d->display);
        XTestFakeMotionEvent(d->display, -1, position.x(), position.y(), CurrentTime);
        d->press(modifiers, true);
        // A count of 2 sends down, up, down, up while the modifiers stay held; a count of 0 only
        // moves the pointer and taps the modifiers.
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(d->display, xButton(button), True, CurrentTime);
            XTestFakeButtonEvent(d->display, xButton(button), False, CurrentTime);
        }
        d->press(modifiers, false);
        return X11ErrorTrap::end(d->display) == 0;
    });
}

// Core X has no scroll amount: each step is a click of a wheel button, 4 for up, 5 for down, 6 for
// left and 7 for right.
bool XTestEventPoster::postScroll(int deltaX, int deltaY, quint64 flags)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const QList<KeyCode> modifiers = d->modifierKeys(flags);
        X11ErrorTrap::begin(d->display);
        d->press(modifiers, true);
        const auto clicks = [this](unsigned int button, int count) {
            for (int i = 0; i < count; ++i) {
                XTestFakeButtonEvent(d->display, button, True, CurrentTime);
                XTestFakeButtonEvent(d->display, button, False, CurrentTime);
            }
        };
        // A delta of 3 clicks button 4 three times and -2 clicks button 5 twice. Zero also selects
        // button 5, but clicks it zero times.
        clicks(deltaY > 0 ? 4 : 5, std::abs(deltaY));
        clicks(deltaX > 0 ? 7 : 6, std::abs(deltaX));
        d->press(modifiers, false);
        return X11ErrorTrap::end(d->display) == 0;
    });
}

// Scrolls at `position` and then puts the pointer back where it was.
bool XTestEventPoster::postWheelAt(QPoint position, int wheel1, int wheel2)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        const auto notches = [](int pixels) {
            // A small non-zero distance still gives one notch, since the division alone would
            // round it to 0. Larger ones are cut to whole notches, so 2.5 notches' worth of pixels
            // gives 2.
            return pixels == 0 ? 0 : std::max(1, std::abs(pixels) / pixelsPerWheelNotch);
        };
        Window root = 0, child = 0;
        int savedX = 0, savedY = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        // Read before the pointer moves. The query returns false when the pointer is on another
        // screen than the default one; its position is then unknown and it is not moved back.
        const bool saved = XQueryPointer(d->display, DefaultRootWindow(d->display), &root, &child, &savedX, &savedY, &wx,
                                         &wy, &mask);
        X11ErrorTrap::begin(d->display);
        XTestFakeMotionEvent(d->display, -1, position.x(), position.y(), CurrentTime);
        const auto clicks = [this](unsigned int button, int count) {
            for (int i = 0; i < count; ++i) {
                XTestFakeButtonEvent(d->display, button, True, CurrentTime);
                XTestFakeButtonEvent(d->display, button, False, CurrentTime);
            }
        };
        clicks(wheel1 > 0 ? 4 : 5, notches(wheel1));
        clicks(wheel2 > 0 ? 6 : 7, notches(wheel2));
        // The server handles the buttons before the motion back, so they land at `position`.
        if (saved)
            XTestFakeMotionEvent(d->display, -1, savedX, savedY, CurrentTime);
        XFlush(d->display);
        return X11ErrorTrap::end(d->display) == 0;
    });
}

bool XTestEventPoster::postMouseMove(QPoint position)
{
    if (!isAvailable())
        return false;
    return d->whenDeliverable([=, this]() -> bool {
        X11ErrorTrap::begin(d->display);
        XTestFakeMotionEvent(d->display, -1, position.x(), position.y(), CurrentTime);
        XFlush(d->display);
        return X11ErrorTrap::end(d->display) == 0;
    });
}
