/*
 * Checks which calls PanelActionRunner::run makes on its environment for a given action, what it
 * returns and which errors it shows. A recording environment takes the place of the desktop and
 * keeps calls and error messages in separate lists. The first test runs a table of actions twice,
 * with and without accessibility trust; the second makes the environment answer that an app, a
 * panel or an earlier step isn't there.
 */
#include "panels/panelactionenvironment.h"
#include "panels/panelactionrunner.h"
#include "panelstest.h"

using namespace panelstest;
using namespace PanelActions;

namespace {

// Records every call as one line.
class RecordingEnvironment : public PanelActionEnvironment
{
public:
    // These flags are the answers the environment gives back. They start out as success, so a test
    // switches off just the one it is about.
    bool trusted = true;
    bool appInstalled = true;
    bool panelExists = true;
    bool canGoBack = true;
    QStringList calls;
    // Messages are kept apart from `calls`, so a refused action can be shown to have done nothing
    // although it reported an error. Asking for trust is recorded in neither list.
    QStringList errors;

    bool isAccessibilityTrusted() const override { return trusted; }
    void insertCustomKeyText(const QString& text) override { calls << u"text "_s + text; }
    // Key codes are written in decimal and modifiers in hexadecimal, so KeyChord{18, 0x20000}
    // becomes "18/0x20000". Several chords are joined by spaces into one line.
    void pressCustomChords(const QList<KeyChord>& chords) override
    {
        QStringList parts;
        for (const auto& c : chords)
            parts << u"%1/0x%2"_s.arg(c.keyCode).arg(c.modifiers, 0, 16);
        calls << u"chords "_s + parts.join(u' ');
    }
    void scroll(ScrollDirection d, ScrollAmount a) override { calls << u"scroll "_s + toRaw(d) + u' ' + toRaw(a); }
    bool openApp(const QString& id) override
    {
        // The attempt is recorded before the answer is given, so a failed launch still appears in
        // `calls`.
        calls << u"openApp "_s + id;
        return appInstalled;
    }
    void runShortcut(const QString& name) override { calls << u"shortcut "_s + name; }
    void postSystemKey(int type) override { calls << u"systemKey "_s + QString::number(type); }
    bool openPanel(const QUuid&) override
    {
        calls << u"openPanel"_s;
        return panelExists;
    }
    void toggleModifier(PanelModifier m) override { calls << u"modifier "_s + toRaw(m); }
    void openPanelEditor() override { calls << u"editor"_s; }
    bool goBack() override
    {
        calls << u"back"_s;
        return canGoBack;
    }
    void showError(const QString& message) override { errors << message; }
};

} // namespace

TEST(PanelActionRunner, RunsEachCaseWithAndWithoutTrust)
{
    const QString waiting = PanelActionRunner::accessibilityMessage.toString();
    struct Case
    {
        const char* name;
        PanelAction action;
        QStringList calls;
        bool result;
        QString error;
        // Expected from needsKeyFeedback, which is given the action alone and so must answer the
        // same with and without trust.
        bool click;
        // Without trust: the four gated cases show the waiting line and do nothing.
        bool gated;
    };
    // Actions with nothing to act on, such as empty text or no app id, return false without an
    // error. For a gated action the trust check comes first, so even empty text shows the waiting
    // line when untrusted. Two spaces count as text and are recorded after "text ", which makes
    // three in a row. The launcher event goes out as a chord and, like PressKeys, asks for no
    // feedback.
    const QList<Case> cases{
        {"none", None{}, {}, false, {}, false, false},
        {"text", EnterText{u"hi "_s}, {u"text hi "_s}, true, {}, false, true},
        {"empty text", EnterText{}, {}, false, {}, false, true},
        {"spaces are text", EnterText{u"  "_s}, {u"text   "_s}, true, {}, false, true},
        {"chords", PressKeys{{KeyChord{18, 0x20000}}}, {u"chords 18/0x20000"_s}, true, {}, false, true},
        {"no chords", PressKeys{}, {}, false, {}, false, true},
        {"scroll", Scroll{ScrollDirection::down, ScrollAmount::page}, {u"scroll down page"_s}, true, {}, true, true},
        {"app", OpenApp{u"org.gnome.Calculator"_s}, {u"openApp org.gnome.Calculator"_s}, true, {}, true, false},
        {"no app id", OpenApp{}, {}, false, {}, false, false},
        {"shortcut", RunShortcut{u"Morning"_s}, {u"shortcut Morning"_s}, true, {}, true, false},
        {"no shortcut name", RunShortcut{}, {}, false, {}, false, false},
        {"play", SendSystemEvent{SystemEvent::playPause}, {u"systemKey 16"_s}, true, {}, true, true},
        {"volume up", SendSystemEvent{SystemEvent::volumeUp}, {u"systemKey 0"_s}, true, {}, true, true},
        // The desktop's own keys: Print, Super alone, and Alt+F1 for the launcher.
        {"screenshot", SendSystemEvent{SystemEvent::screenshot}, {u"systemKey 101"_s}, true, {}, true, true},
        {"overview", SendSystemEvent{SystemEvent::missionControl}, {u"systemKey 100"_s}, true, {}, true, true},
        {"launcher", SendSystemEvent{SystemEvent::spotlight}, {u"chords 122/0x80000"_s}, true, {}, false, true},
        {"open panel", OpenPanel{panelID(1)}, {u"openPanel"_s}, true, {}, true, false},
        {"fn", ToggleModifier{PanelModifier::fn}, {u"modifier fn"_s}, true, {}, true, false},
        {"editor", OpenPanelEditor{}, {u"editor"_s}, true, {}, false, false},
        {"back", GoBack{}, {u"back"_s}, true, {}, true, false},
    };
    for (const auto& c : cases) {
        for (const bool trusted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (trusted ? " trusted" : " untrusted"));
            // A new environment for each run keeps the lists from carrying over between the
            // trusted and the untrusted pass.
            RecordingEnvironment env;
            env.trusted = trusted;
            const bool ok = PanelActionRunner::run(c.action, env);
            if (!trusted && c.gated) {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(env.calls.isEmpty());
                EXPECT_EQ(env.errors, QStringList{waiting});
            } else {
                EXPECT_EQ(ok, c.result);
                EXPECT_EQ(env.calls, c.calls);
                // An empty `error` means that no message is expected. Wrapping it in a list
                // regardless would expect one empty message instead.
                EXPECT_EQ(env.errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error});
            }
            EXPECT_EQ(PanelActionRunner::needsKeyFeedback(c.action), c.click);
        }
    }
}

TEST(PanelActionRunner, ReportsMissingAppsAndPanelsAndAnEmptyBackStack)
{
    RecordingEnvironment env;
    env.appInstalled = false;
    env.panelExists = false;
    env.canGoBack = false;
    EXPECT_FALSE(PanelActionRunner::run(OpenApp{u"gone"_s}, env));
    EXPECT_FALSE(PanelActionRunner::run(OpenPanel{panelID(9)}, env));
    EXPECT_FALSE(PanelActionRunner::run(GoBack{}, env));
    // Three actions fail but two messages appear, in the order of the calls: going back with
    // nowhere to go returns false silently.
    EXPECT_EQ(env.errors, (QStringList{u"That app isn't installed anymore."_s, u"That panel was deleted."_s}));
}
