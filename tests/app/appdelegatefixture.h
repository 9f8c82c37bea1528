/*
 * Replaces what the delegate reaches outside itself with objects the tests can set and read.
 * SetUp() clears process-wide state and installs the platform services, makeDelegate() then builds
 * the delegate and swaps its outward calls for lambdas that append to the fixture's lists and
 * counters, and TearDown() destroys the delegate before taking the services away. A test acts on
 * the delegate or on a shared fake such as `desktop` or `taps`, then reads what was recorded. The
 * fixture owns it all, and the lambdas hold `this`, so the delegate must not outlive it.
 */
#pragma once

// An AppDelegate on the fake desktop: a text editor with a focused field, recording fakes for
// synthetic events, shortcuts, the window stack and the output device, and the shell's seams
// (exit, relaunch, funnel, sign-in links, location guard) recorded instead of acted on.

#include "account/authsession.h"
#include "account/authtokenstore.h"
#include "account/firebaseauth.h"
#include "account/idtokencache.h"
#include "app/appdelegate.h"
#include "settings/quitpolicy.h"
#include "support/fakes/platform/fakeaudiooutputdevicecontrol.h"
#include "support/fakes/platform/fakedesktop.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "support/fakes/platform/fakemicrophoneauthorization.h"
#include "support/fakes/platform/fakeondevicelanguagemodel.h"
#include "support/fakes/platform/fakewindowstack.h"
#include "focusedfield/focusedappreader.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "support/testplatform.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

// The keychain's answers, one per read.
class ScriptedTokenStore : public AuthTokenStore
{
public:
    // The last answer stays for good: with {A, B} the reads give A, B, B and so on. With no
    // answers a read gives a default-constructed result.
    std::deque<TokenStoreReadResult> answers;
    int reads = 0;
    TokenStoreReadResult read() override
    {
        ++reads;
        if (answers.empty())
            return {};
        TokenStoreReadResult next = answers.front();
        // Popping the last one too would make later reads fall back to the default result.
        if (answers.size() > 1)
            answers.pop_front();
        return next;
    }
    bool save(const StoredCredential&) override { return true; }
    void clear() override {}
};

// Never reached by these tests: the session is driven by complete() and signOut().
class UnusedFirebase : public FirebaseAuthAPI
{
public:
    QCoro::Task<FirebaseTokens> signInWithIdp(QString, QString, std::optional<QString>) override { co_return {}; }
    QCoro::Task<void> sendSignInLink(QString) override { co_return; }
    QCoro::Task<FirebaseTokens> signInWithEmailLink(QString, QString) override { co_return {}; }
    QCoro::Task<FirebaseTokens> refresh(QString) override { co_return {}; }
};

// A sign-in gate that records what the shell does with it.
class RecordingGate : public SignInGate
{
public:
    // Keeps a reference, so the list must outlive the gate.
    explicit RecordingGate(QStringList& log) : m_log(log) {}
    void present() override { m_log << QStringLiteral("present"); }
    void close() override { m_log << QStringLiteral("close"); }

private:
    QStringList& m_log;
};

class AppDelegateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The flag and the shared stores belong to the process, not to the fixture, so an earlier
        // test's values would otherwise still be there.
        QuitPolicy::explicitQuitRequested = false;
        ModelFallback::resetForTesting();
        VocabularyStore::resetSharedForTesting();
        InsertsStore::resetSharedForTesting();
        platform::install<OnDeviceLanguageModel>(std::make_shared<FakeOnDeviceLanguageModel>(false));
        // One object stands in for three services, so the field focused here is the one that
        // accessibility reads and posted keys both meet.
        desktop = std::make_shared<FakeDesktop>(100);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        platform::install<MicrophoneAuthorization>(std::make_shared<FakeMicrophoneAuthorization>());
        platform::install<InputEventPoster>(poster);
        platform::install<EventTaps>(taps);
        platform::install<WindowStack>(windowStack);
        audio->defaultDevice = QStringLiteral("speakers");
        // The key must be the name given as the default device, or a lookup of the default would
        // find no entry.
        audio->devices.insert(QStringLiteral("speakers"), {0u, 0.5f, true});
        platform::install<AudioOutputDeviceControl>(audio);
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        // The focus goes to the field last, after its application and window exist, so a delegate
        // built later starts with a text field focused.
        const auto app = desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
        field = desktop->addTextField(desktop->addWindow(app, QStringLiteral("Draft")));
        desktop->focus(field);
    }

    void TearDown() override
    {
        // Has to come first: the delegate's destructor then still finds the services that are
        // removed below.
        delegate.reset();
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
        platform::install<MicrophoneAuthorization>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        platform::install<EventTaps>(nullptr);
        platform::install<WindowStack>(nullptr);
        platform::install<AudioOutputDeviceControl>(nullptr);
        ModelFallback::resetForTesting();
        QuitPolicy::explicitQuitRequested = false;
    }

    // A delegate with every seam recorded; `configured` builds it for a build with sign-in.
    AppDelegate& makeDelegate(bool configured = false, ShellHooks hooks = {})
    {
        // A test that passes its own gate maker keeps it, and `gateLog` then stays empty.
        if (!hooks.makeSignInGate)
            hooks.makeSignInGate = [this] { return std::make_unique<RecordingGate>(gateLog); };
        // The new delegate is built before the assignment destroys an old one. A test that makes
        // several resets `delegate` first, so that two never live at once.
        delegate = std::make_unique<AppDelegate>(std::move(hooks));
        // The seams are set after construction, so they catch what the delegate does from here on,
        // not what its constructor does.
        delegate->exitEventLoop = [this](int code) { exits << code; };
        delegate->startNewInstance = [this](const QString& program) {
            ++relaunches;
            relaunchedPrograms << program;
            // Tells the delegate that the new instance did start.
            return true;
        };
        delegate->releaseInstanceName = [this] { ++nameReleases; };
        // Captures the argument by value, because the lambda is called after this function has
        // returned.
        delegate->signInConfigured = [configured] { return configured; };
        delegate->recordFunnelStep = [this](SignInFunnel::Step step) { funnel << toRaw(step); };
        delegate->handleSignInURL = [this](const QUrl& url) { links << url.toString(); };
        // Reads the member at the time of the call, so a test may set `location` after
        // makeDelegate().
        delegate->locationReason = [this] { return location; };
        delegate->askAboutLocation = [this](const BundleLocationGuard::Reason&) { return locationChoice; };
        delegate->showInFolder = [this](const QString& path) { shownInFolder << path; };
        if (configured)
            delegate->authSession = &session;
        // With a tray, hiding the keyboard really hides it. Tests of the trayless behaviour switch
        // this off again.
        delegate->setTrayAvailableForTesting(true);
        return *delegate;
    }

    // Signs the session in as a stored credential would.
    void signIn() { session.complete({QStringLiteral("id"), QStringLiteral("refresh"), 3600, QStringLiteral("uid-1"), {}}); }

    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<FakeEventPoster> poster = std::make_shared<FakeEventPoster>();
    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeWindowStack> windowStack = std::make_shared<FakeWindowStack>();
    std::shared_ptr<FakeAudioOutputDeviceControl> audio = std::make_shared<FakeAudioOutputDeviceControl>();
    FakeElementRef field;

    std::shared_ptr<ScriptedTokenStore> tokens = std::make_shared<ScriptedTokenStore>();
    IDTokenCache cache;
    // Must stay below `tokens` and `cache`: members are initialised in order of declaration, and
    // this initialiser uses both.
    AuthSession session{tokens, std::make_shared<UnusedFirebase>(), cache};

    // The lists below are destroyed before this member would be, so TearDown() resets it while
    // they still exist.
    std::unique_ptr<AppDelegate> delegate;
    QList<int> exits;
    int relaunches = 0;
    QStringList relaunchedPrograms;   // the program each relaunch starts

    int nameReleases = 0;
    QStringList funnel;
    QStringList links;
    QStringList gateLog;
    QStringList shownInFolder;
    std::optional<BundleLocationGuard::Reason> location;
    BundleLocationGuard::Choice locationChoice = BundleLocationGuard::Choice::continueAnyway;
};
