/*
 * Keeps the registered monitors and taps and calls them when a test simulates input. Each
 * registration is an Entry shared by the list and the handle its caller owns; destroying the
 * handle ends the registration. A mouse event passes the taps, which may add flags or swallow it,
 * before a press reaches the mouse monitors. Windows form a separate stack with the last added on
 * top.
 */
#include "support/fakes/platform/fakeeventtaps.h"

namespace {
enum Kind { keyMonitor, mouseMonitor, chordTap, stampingTap, pressMonitor };
}

// A registration fills only the callback that belongs to its `kind`. Calling an empty
// std::function throws, so dispatch has to select by kind first.
struct FakeEventTaps::Entry
{
    int kind = keyMonitor;
    bool removed = false;
    std::function<void(const GlobalKeyEvent&)> onKey;
    std::function<void(const GlobalMouseEvent&)> onPress;
    std::function<bool(const GlobalMouseEvent&)> chord;
    std::function<quint64(const GlobalMouseEvent&)> stamp;
    std::function<void(int)> onAnyPress;
};

class FakeEventTaps::Handle : public EventTapHandle
{
public:
    Handle(std::shared_ptr<Entry> entry, std::shared_ptr<int> enables)
        : m_entry(std::move(entry)), m_enables(std::move(enables)) {}
    // The entry is only marked, not erased, so a callback may drop its own handle while a dispatch
    // loop is still using the entry.
    ~Handle() override { m_entry->removed = true; }
    // The counter is shared by all handles, so it tells how often taps were enabled but not which
    // ones.
    void enable() override { ++*m_enables; }

private:
    std::shared_ptr<Entry> m_entry;
    std::shared_ptr<int> m_enables;
};

FakeEventTaps::FakeEventTaps() = default;
FakeEventTaps::~FakeEventTaps() = default;

std::unique_ptr<EventTapHandle> FakeEventTaps::add(std::shared_ptr<Entry> entry)
{
    // Entries marked as removed stay in the list until the next registration clears them here.
    m_entries.removeIf([](const auto& e) { return e->removed; });
    m_entries.append(entry);
    return std::make_unique<Handle>(std::move(entry), m_enables);
}

// The result is a snapshot that keeps its entries alive, so callbacks may register or drop taps
// during dispatch. An entry removed after the snapshot is still in it, which is why pressKey() and
// mouse() check `removed` again.
QList<std::shared_ptr<FakeEventTaps::Entry>> FakeEventTaps::live(int kind) const
{
    QList<std::shared_ptr<Entry>> result;
    for (const auto& e : m_entries)
        if (!e->removed && e->kind == kind)
            result.append(e);
    return result;
}

int FakeEventTaps::keyMonitorCount() const { return int(live(keyMonitor).size()); }
int FakeEventTaps::mouseMonitorCount() const { return int(live(mouseMonitor).size()); }
int FakeEventTaps::chordTapCount() const { return int(live(chordTap).size()); }
int FakeEventTaps::stampingTapCount() const { return int(live(stampingTap).size()); }
int FakeEventTaps::pressMonitorCount() const { return int(live(pressMonitor).size()); }

std::unique_ptr<EventTapHandle> FakeEventTaps::addPressMonitor(std::function<void(int button)> onPress)
{
    if (!m_monitorsAllowed)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = pressMonitor;
    e->onAnyPress = std::move(onPress);
    return add(std::move(e));
}

void FakeEventTaps::pressAnywhere(int button)
{
    for (const auto& e : live(pressMonitor))
        e->onAnyPress(button);
}

// The chord is ignored: the callback gets every simulated key event and has to do its own
// matching. The result is null while monitors are not allowed.
std::unique_ptr<EventTapHandle> FakeEventTaps::addKeyMonitor(const HotkeyChord&,
    std::function<void(const GlobalKeyEvent&)> onKeyDown)
{
    if (!m_monitorsAllowed)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = keyMonitor;
    e->onKey = std::move(onKeyDown);
    return add(e);
}

std::unique_ptr<EventTapHandle> FakeEventTaps::addMouseMonitor(const HotkeyChord&,
    std::function<void(const GlobalMouseEvent&)> onPress)
{
    if (!m_monitorsAllowed)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = mouseMonitor;
    e->onPress = std::move(onPress);
    return add(e);
}

std::unique_ptr<EventTapHandle> FakeEventTaps::createMouseChordTap(const HotkeyChord&,
    std::function<bool(const GlobalMouseEvent&)> handle)
{
    if (!m_tapsAllowed)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = chordTap;
    e->chord = std::move(handle);
    return add(e);
}

std::unique_ptr<EventTapHandle> FakeEventTaps::createStampingTap(std::function<quint64(const GlobalMouseEvent&)> stamp)
{
    if (!m_tapsAllowed)
        return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = stampingTap;
    e->stamp = std::move(stamp);
    return add(e);
}

void FakeEventTaps::pressKey(const GlobalKeyEvent& event)
{
    for (const auto& e : live(keyMonitor))
        if (!e->removed)
            e->onKey(event);
}

// Returns the event as it leaves the taps, or nullopt if a chord handler swallowed it. Flags of
// 0x1 with a stamp of 0x4 come out as 0x5.
std::optional<GlobalMouseEvent> FakeEventTaps::mouse(const GlobalMouseEvent& event)
{
    GlobalMouseEvent passing = event;
    // Taps inserted at the head see the event first: the newest first.
    auto taps = live(chordTap) + live(stampingTap);
    // Reversing the joined list also puts the stamping taps ahead of the chord taps, so chord
    // handlers see the stamped flags.
    std::reverse(taps.begin(), taps.end());
    for (const auto& e : taps) {
        if (e->removed)
            continue;
        if (e->kind == chordTap) {
            // A false answer ends the dispatch: neither the remaining taps nor the mouse monitors
            // see the event.
            if (!e->chord(passing))
                return std::nullopt;
        } else {
            // Each stamp is added with OR, so it can set flags but not clear those already there.
            passing.flags |= e->stamp(passing);
        }
    }
    if (passing.type == GlobalMouseEvent::Type::press)
        for (const auto& e : live(mouseMonitor))
            if (!e->removed)
                e->onPress(passing);
    return passing;
}

// The notice carries nothing but its type and goes straight to the taps. Their answers are
// dropped, and monitors are not told.
void FakeEventTaps::disableTaps(GlobalMouseEvent::Type notice)
{
    GlobalMouseEvent event;
    event.type = notice;
    for (const auto& e : live(chordTap) + live(stampingTap)) {
        if (e->kind == chordTap)
            e->chord(event);
        else
            e->stamp(event);
    }
}

void FakeEventTaps::addWindow(QRect frame, StackedWindow window)
{
    m_windows.append({frame, std::move(window)});
}

// Walks from the top window down and stops after the first one that is not the application's own.
// With a foreign A, a foreign B and an own C added in that order, all under the point, the result
// is C, B; a `maxCount` of 1 gives only C.
QList<StackedWindow> FakeEventTaps::windowsAt(QPoint position, int maxCount) const
{
    QList<StackedWindow> result;
    for (auto it = m_windows.crbegin(); it != m_windows.crend() && result.size() < maxCount; ++it) {
        if (!it->first.contains(position))
            continue;
        result.append(it->second);
        if (!it->second.isOwn)
            break;
    }
    return result;
}
