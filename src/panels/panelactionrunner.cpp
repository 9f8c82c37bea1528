/*
 * Turns a stored action into calls on the environment. run() first checks the accessibility
 * permission for the actions that need it, then visits the variant, where each case checks its
 * payload, makes its call and reports whether it was carried out. System events go through
 * systemKeyType() first and systemChord() second. needsKeyFeedback() is a separate question that
 * runs nothing.
 */
#include "panels/panelactionrunner.h"

#include "panels/panelactionenvironment.h"
#include "platform/x11keytable.h"

namespace PanelActionRunner {

namespace {

// Merges several lambdas into one visitor; the using line makes their call operators overload each
// other.
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// The actions that send text, keys, scrolling or system events. The others run without the
// permission.
bool needsAccessibility(const PanelAction& action)
{
    return std::holds_alternative<PanelActions::EnterText>(action)
        || std::holds_alternative<PanelActions::PressKeys>(action)
        || std::holds_alternative<PanelActions::Scroll>(action)
        || std::holds_alternative<PanelActions::SendSystemEvent>(action);
}

} // namespace

// No value means the event has no key of its own, which sends run() on to systemChord().
std::optional<int> systemKeyType(SystemEvent event)
{
    switch (event) {
    case SystemEvent::brightnessDown: return 3;
    case SystemEvent::brightnessUp: return 2;
    case SystemEvent::previous: return 18;
    case SystemEvent::playPause: return 16;
    case SystemEvent::next: return 17;
    case SystemEvent::mute: return 7;
    case SystemEvent::volumeDown: return 1;
    case SystemEvent::volumeUp: return 0;
    // The keys GNOME, KDE and Xfce bind: Super alone to the overview (the menu on KDE and
    // Xfce), Print to their screenshot tool.
    case SystemEvent::missionControl: return X11KeyTable::keyTypeSuper;
    case SystemEvent::screenshot: return X11KeyTable::keyTypePrint;
    case SystemEvent::spotlight: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<KeyChord> systemChord(SystemEvent event)
{
    switch (event) {
    // Alt+F1: the application launcher of KDE and Xfce, GNOME's overview with its app search.
    case SystemEvent::spotlight: return KeyChord{122, 0x80000};
    default: return std::nullopt;
    }
}

bool run(const PanelAction& action, PanelActionEnvironment& env)
{
    // The gate comes before the payload checks: an untrusted empty text still explains itself.
    if (needsAccessibility(action) && !env.isAccessibilityTrusted()) {
        // The message is shown here because the caller gets a bare false, the same result as for
        // an empty payload.
        env.showError(accessibilityMessage.toString());
        return false;
    }
    using namespace PanelActions;
    return std::visit(
        Overloaded{
            [](const None&) { return false; },
            [&](const EnterText& a) {
                // An empty payload is a key not yet filled in: it does nothing and shows no error.
                // The chord, app and shortcut cases do the same.
                if (a.text.isEmpty())
                    return false;
                env.insertCustomKeyText(a.text);
                return true;
            },
            [&](const PressKeys& a) {
                if (a.chords.isEmpty())
                    return false;
                env.pressCustomChords(a.chords);
                return true;
            },
            [&](const Scroll& a) {
                env.scroll(a.direction, a.amount);
                return true;
            },
            [&](const OpenApp& a) {
                if (a.bundleID.isEmpty())
                    return false;
                if (!env.openApp(a.bundleID)) {
                    env.showError(appNotInstalledMessage.toString());
                    return false;
                }
                return true;
            },
            [&](const RunShortcut& a) {
                if (a.name.isEmpty())
                    return false;
                // True means started; a later failure of the shortcut does not come back through
                // this result.
                env.runShortcut(a.name);
                return true;
            },
            [&](const SendSystemEvent& a) {
                // Tests that a type is present, not that it is nonzero: volumeUp has type 0 and
                // must still be posted. The launcher event has no type and goes out as a chord.
                if (const auto type = systemKeyType(a.event))
                    env.postSystemKey(*type);
                else if (const auto chord = systemChord(a.event))
                    env.pressCustomChords({*chord});
                return true;
            },
            [&](const OpenPanel& a) {
                if (!env.openPanel(a.panelID)) {
                    env.showError(panelDeletedMessage.toString());
                    return false;
                }
                return true;
            },
            [&](const ToggleModifier& a) {
                env.toggleModifier(a.modifier);
                return true;
            },
            [&](const OpenPanelEditor&) {
                env.openPanelEditor();
                return true;
            },
            [&](const GoBack&) { return env.goBack(); },
        },
        action);
}

bool needsKeyFeedback(const PanelAction& action)
{
    using namespace PanelActions;
    // For the types named here the exact overload wins over the generic one, which answers false
    // for None, EnterText, PressKeys and OpenPanelEditor. A new action type also lands there
    // silently, so it needs a decision. A system event sent as a chord counts as typing and gets
    // false.
    return std::visit(Overloaded{
                          [](const Scroll&) { return true; },
                          [](const OpenPanel&) { return true; },
                          [](const ToggleModifier&) { return true; },
                          [](const GoBack&) { return true; },
                          [](const OpenApp& a) { return !a.bundleID.isEmpty(); },
                          [](const RunShortcut& a) { return !a.name.isEmpty(); },
                          [](const SendSystemEvent& a) { return systemKeyType(a.event).has_value(); },
                          [](const auto&) { return false; },
                      },
                      action);
}

} // namespace PanelActionRunner
