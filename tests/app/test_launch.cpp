// The launch sequence: account-less and gated launches, the keyring's late answer, sign-in and
// sign-out, the quiet login launch, the first opening of the hub, the location guard.

#include "appdelegatefixture.h"

#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "app/launchcontext.h"
#include "app/settingswindowcontroller.h"
#include "typing/murnavelcontroller.h"

#include <QGuiApplication>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// Runs three passes of the event loop, because a handler that runs in one pass may queue more work
// for the next. It does not move testplatform::clock(), so a test that waits for time to pass
// calls advance() itself and then settles whatever that set off.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST_F(AppDelegateTest, AccountLessLaunchGoesStraightToTheInterfaceAndOpensTheHubOnce)
{
    makeDelegate();
    // The spy is attached before the launch call, since a hub opened during the launch itself
    // would otherwise go uncounted.
    QSignalSpy hubOpened(delegate.get(), &AppDelegate::hubOpened);
    delegate->applicationDidFinishLaunching(false);
    settle();
    EXPECT_TRUE(delegate->didFinishLaunchingUI());
    EXPECT_TRUE(delegate->panelHost().panel()->isVisible());
    EXPECT_EQ(gateLog, QStringList());
    EXPECT_EQ(tokens->reads, 0) << "an account-less build read the keychain";
    EXPECT_EQ(hubOpened.size(), 1);
    EXPECT_EQ(funnel, QStringList{QStringLiteral("accessibility_granted")});
    EXPECT_FALSE(delegate->isAccessibilityWatchRunning());

    // Activations and the poll never open it again; a signed-out state does not relaunch.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Time moves only on the test's clock, so three seconds of polling cost no real waiting.
    testplatform::clock().advance(3s);
    settle();
    EXPECT_EQ(hubOpened.size(), 1);
    EXPECT_EQ(relaunches, 0);
}

// Runs one launch per row and counts the hub openings twice: right after the launch, and again
// once trust is granted. The rule the rows spell out is that a login launch stays quiet when the
// system's first answer is "trusted", even if that answer comes late, while a grant that follows
// an untrusted state opens the hub for either kind of launch.
TEST_F(AppDelegateTest, HubOpensWithinASecondOfTheGrantAndQuietLoginLaunchesStayQuiet)
{
    struct Row
    {
        const char* name;
        bool loginItem;
        bool trustedAtLaunch;
        // The system's first answer, when it comes only after the launch.
        std::optional<bool> answeredAfterLaunch;
        // Both counts are running totals from the same spy, so a row with 1 and 1 says that the
        // hub opened at launch and that the later grant did not open it a second time.
        int hubsAtLaunch;
        int hubsAfterGrant;
    };
    const Row rows[] = {
        {"ordinary launch, trusted", false, true, {}, 1, 1},
        {"ordinary launch, trust later", false, false, {}, 0, 1},
        {"ordinary launch, answered trusted late", false, false, true, 0, 1},
        {"login launch, trusted", true, true, {}, 0, 0},
        {"login launch, trust later", true, false, {}, 0, 1},
        {"login launch, answered trusted late", true, false, true, 0, 0},
        {"login launch, answered untrusted late, then granted", true, false, false, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        desktop->setTrusted(row.trustedAtLaunch);
        desktop->setTrustGrantedByPrompt(row.trustedAtLaunch);
        // This tests whether a late answer exists, not what it is: the last row holds false and
        // still takes this branch, and the one after the launch.
        if (row.answeredAfterLaunch)
            desktop->setTrustUnanswered();
        makeDelegate();
        QSignalSpy hubOpened(delegate.get(), &AppDelegate::hubOpened);
        delegate->applicationDidFinishLaunching(row.loginItem);
        settle();
        EXPECT_EQ(hubOpened.size(), row.hubsAtLaunch);
        EXPECT_TRUE(delegate->panelHost().panel()->isVisible());
        // The late answer gets two seconds on the clock to be noticed before the grant below. In
        // the last row that makes two separate events, first "untrusted" and then "trusted", and
        // the hub opens on the second. In the rows answered true, the grant below changes nothing,
        // so their final count comes from the late answer alone.
        if (row.answeredAfterLaunch) {
            desktop->setTrusted(*row.answeredAfterLaunch);
            testplatform::clock().advance(1s);
            testplatform::clock().advance(1s);
        }
        desktop->setTrusted(true);
        testplatform::clock().advance(1s);
        testplatform::clock().advance(1s);
        EXPECT_EQ(hubOpened.size(), row.hubsAfterGrant);
        // Each row ends its own delegate, so that the next row starts a real launch and no watch
        // from this one reacts to the next row's trust settings.
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, TrustThatComesAfterTheLaunchReadsTheFieldTheKeyboardStartedOver)
{
    // Each launch restores the text the one before it saw: a new text for each.
    for (const auto& [answeredLate, text] : {std::pair{true, u"Then say "_qs}, std::pair{false, u"So we "_qs}}) {
        SCOPED_TRACE(answeredLate ? "first answer after the launch" : "granted after the launch");
        field->setText(text);
        desktop->setTrusted(false);
        desktop->setTrustGrantedByPrompt(false);
        if (answeredLate)
            desktop->setTrustUnanswered();
        makeDelegate();
        delegate->applicationDidFinishLaunching(true);
        settle();
        testplatform::clock().advance(1s);
        // Proves that the text was not known before the grant. Without this check the comparison
        // after the grant could pass on text the controller had already restored or read.
        ASSERT_NE(delegate->controller().localPredictionContextText(), text);

        desktop->setTrusted(true);
        // The clock moves by the controller's own debounce constant, so the test keeps up if that
        // interval changes, and the field must be read within one such interval of the grant.
        testplatform::clock().advance(MurnavelController::refreshDebounce);
        settle();
        EXPECT_EQ(delegate->controller().localPredictionContextText(), text);
        delegate.reset();
    }
}

// Follows one gated session from start to end: launch without a credential, reopening, sign-in, a
// repeated sign-in, then sign-out. The steps share one delegate and build on each other's state,
// so their order matters.
TEST_F(AppDelegateTest, SignedOutLaunchShowsOnlyTheGateUntilSignIn)
{
    makeDelegate(true);
    delegate->applicationDidFinishLaunching(false);
    settle();
    EXPECT_EQ(gateLog, QStringList{QStringLiteral("present")});
    EXPECT_EQ(funnel, QStringList{QStringLiteral("gate_shown")});
    EXPECT_TRUE(delegate->isSignInGateUp());
    EXPECT_FALSE(delegate->didFinishLaunchingUI());
    EXPECT_FALSE(delegate->panelHost().panel()->isVisible());

    // Reopening brings the gate forward; a quit request at the gate ends at once.
    delegate->applicationShouldHandleReopen();
    // Only the number of log entries is checked: the reopening has to reach the gate once more, on
    // top of the "present" of the launch.
    EXPECT_EQ(gateLog.size(), 2);

    signIn();
    settle();
    EXPECT_EQ(gateLog.last(), u"close");
    EXPECT_FALSE(delegate->isSignInGateUp());
    EXPECT_TRUE(delegate->didFinishLaunchingUI());
    EXPECT_TRUE(delegate->panelHost().panel()->isVisible());
    // The gate also closes when sign-in succeeds, and that closing must not be taken for a quit,
    // so no exit code may have been recorded by now.
    EXPECT_EQ(exits, QList<int>());

    // Signing in again changes nothing; signing out relaunches into the gate.
    session.complete({QStringLiteral("id2"), QStringLiteral("refresh"), 3600, QStringLiteral("uid-1"),
                      QStringLiteral("a@example.com")});
    settle();
    EXPECT_EQ(relaunches, 0);
    session.signOut();
    settle();
    // Signing out ends this process with code 0 and starts another. One relaunch, one name release
    // and one exit are expected, so a sign-out handled twice would show up here.
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(nameReleases, 1);
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(AppDelegateTest, ClosingTheGateWhileSignedOutQuits)
{
    std::function<void()> userClosed;
    ShellHooks hooks;
    // The delegate gets its gate from this factory, so the test supplies one that writes to
    // gateLog.
    hooks.makeSignInGate = [&] {
        auto gate = std::make_unique<RecordingGate>(gateLog);
        return gate;
    };
    makeDelegate(true, hooks);
    delegate->applicationDidFinishLaunching(false);
    ASSERT_TRUE(delegate->isSignInGateUp());
    // No settle() follows: the exit has to be recorded by the time the request returns, not after
    // another pass of the event loop.
    delegate->requestTermination(AppDelegate::TerminationRequest::ordinary);
    EXPECT_EQ(exits, QList<int>{0}) << "a quit request at the gate did not end the process";
}

// Covers both ends of the wait for the keyring: an answer that arrives on a later attempt, and one
// that never arrives. An unavailable keyring is not the same as one without a credential, so it
// must not bring up the gate straight away.
TEST_F(AppDelegateTest, SilentKeyringIsAskedAgainBeforeTheGate)
{
    TokenStoreReadResult silent;
    silent.kind = TokenStoreReadResult::Kind::unavailable;
    TokenStoreReadResult stored;
    stored.kind = TokenStoreReadResult::Kind::credential;
    stored.credential = {QStringLiteral("uid-1"), std::nullopt, QStringLiteral("refresh")};
    // The answers are used up in order: the launch gets the first silent one, the attempt after
    // 500 ms the second, and the attempt after 1000 ms the stored credential.
    tokens->answers = {silent, silent, stored};
    makeDelegate(true);
    delegate->applicationDidFinishLaunching(false);
    // At this point neither the interface nor the gate is up; the launch is held until the keyring
    // answers or the wait runs out.
    EXPECT_FALSE(delegate->didFinishLaunchingUI());
    EXPECT_EQ(gateLog, QStringList()) << "the gate came up before the keyring answered";
    testplatform::clock().advance(500ms);
    testplatform::clock().advance(500ms);
    settle();
    EXPECT_EQ(gateLog, QStringList());
    EXPECT_TRUE(delegate->didFinishLaunchingUI());

    // A keyring that never answers gives up after ten seconds: the gate.
    delegate.reset();
    tokens->answers = {silent};
    makeDelegate(true);
    delegate->applicationDidFinishLaunching(false);
    // Nineteen steps of 500 ms make 9.5 s, still inside the limit, so no gate is expected. The
    // further second brings the total to 10.5 s, past the limit, and the gate must be up.
    for (int i = 0; i < 19; ++i)
        testplatform::clock().advance(500ms);
    EXPECT_EQ(gateLog, QStringList());
    testplatform::clock().advance(1s);
    EXPECT_EQ(gateLog, QStringList{QStringLiteral("present")});
}

// Gives each of the guard's three choices in turn to a fresh launch. Showing the folder counts as
// quitting too, so only "continue" reaches the interface, and the warning is the first funnel
// event in all three cases.
TEST_F(AppDelegateTest, LocationGuardQuitsOrLetsTheLaunchGoOn)
{
    location = BundleLocationGuard::Reason{QStringLiteral("/tmp/x/murnavel"), QStringLiteral("/tmp")};
    struct Row
    {
        const char* name;
        BundleLocationGuard::Choice choice;
        bool quits;
        bool shows;
    };
    using C = BundleLocationGuard::Choice;
    for (const Row& row : {Row{"quit", C::quit, true, false}, Row{"show in folder", C::showInFolder, true, true},
                           Row{"continue", C::continueAnyway, false, false}}) {
        SCOPED_TRACE(row.name);
        // This flag is static and outlives the delegate, so a row that quits would leave it set
        // for the next. The logs cleared around it belong to the fixture and would likewise carry
        // over.
        QuitPolicy::explicitQuitRequested = false;
        funnel.clear();
        shownInFolder.clear();
        locationChoice = row.choice;
        makeDelegate();
        delegate->applicationDidFinishLaunching(false);
        EXPECT_EQ(exits.size(), row.quits ? 1 : 0);
        EXPECT_EQ(bool(QuitPolicy::explicitQuitRequested), row.quits);
        EXPECT_EQ(delegate->didFinishLaunchingUI(), !row.quits);
        EXPECT_EQ(shownInFolder.size(), row.shows ? 1 : 0);
        // QList::value gives an empty string when nothing was logged, so a missing event fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(funnel.value(0), u"dmg_warning");
        exits.clear();
        delegate.reset();
    }
}

// Each row gives a program path, an AppImage path and a temporary directory, with the folder the
// guard should report, or nullopt when the location is acceptable. When an AppImage path is given
// it decides instead of the program path: the same mount under /tmp passes for an image kept in
// the home folder and is reported for an image in /tmp.
TEST(BundleLocationGuardTest, OnlyTemporaryFoldersAreUnsafe)
{
    struct Row
    {
        const char* program;
        const char* appImage;
        // A further temporary folder beside the fixed ones. It may end in a slash, which the
        // reported folder drops: "/scratch/me/t/" comes back as "/scratch/me/t".
        const char* tmpDir;
        // Folders match by whole path components, which is why /tmpfiles/murnavel has no folder
        // here although its path begins with the letters "/tmp".
        std::optional<QString> folder;
    };
    const Row rows[] = {
        {"/usr/bin/murnavel", "", "", std::nullopt},
        {"/home/ann/Applications/murnavel", "", "", std::nullopt},
        {"/tmp/.mount_MurnaXY/usr/bin/murnavel", "/home/ann/Murnavel.AppImage", "", std::nullopt},
        {"/tmp/.mount_MurnaXY/usr/bin/murnavel", "/tmp/Murnavel.AppImage", "", QStringLiteral("/tmp")},
        {"/var/tmp/build/murnavel", "", "", QStringLiteral("/var/tmp")},
        {"/scratch/me/t/murnavel", "", "/scratch/me/t/", QStringLiteral("/scratch/me/t")},
        {"/tmpfiles/murnavel", "", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const auto reason = BundleLocationGuard::unsafeLocationReason(
            QString::fromUtf8(row.program), QString::fromUtf8(row.appImage), QString::fromUtf8(row.tmpDir));
        // This has to stop the test on a mismatch, because the lines below dereference row.folder
        // knowing only that reason is set.
        ASSERT_EQ(reason.has_value(), row.folder.has_value());
        if (reason) {
            EXPECT_EQ(reason->folder, *row.folder);
            EXPECT_TRUE(reason->detail().endsWith(QStringLiteral("It's currently running from “") + *row.folder
                                                  + QStringLiteral("”.")));
        }
    }
}

// The build tree's program carries its mark (tests start it from wherever the checkout sits);
// an installed one does not.
TEST(BundleLocationGuardTest, OnlyTheBuildTreesProgramIsMarked)
{
    EXPECT_TRUE(BundleLocationGuard::inBuildTree(QStringLiteral(MURNAVEL_EXECUTABLE_PATH)));
    EXPECT_FALSE(BundleLocationGuard::inBuildTree(QStringLiteral("/usr/bin/murnavel")));
    EXPECT_FALSE(BundleLocationGuard::inBuildTree(QString()));
}

TEST(LaunchContextTest, CommandLinesAndTheChannelsLimits)
{
    // An action is accepted only if it is in this list, in the two-argument form as well as the
    // "=" form. That is why "rm" below yields an error although it is well formed.
    const QStringList actions{QStringLiteral("toggle-panel"), QStringLiteral("settings"), QStringLiteral("quit")};
    const auto parse = [&](const QStringList& arguments) { return LaunchContext::parse(arguments, actions); };
    EXPECT_TRUE(parse({QStringLiteral("--login-item")}).loginItem);
    EXPECT_EQ(parse({QStringLiteral("--action"), QStringLiteral("quit")}).action, QStringLiteral("quit"));
    EXPECT_EQ(parse({QStringLiteral("--action=settings")}).action, QStringLiteral("settings"));
    EXPECT_EQ(parse({QStringLiteral("murnavel://auth?oobCode=1")}).urls, QStringList{QStringLiteral("murnavel://auth?oobCode=1")});
    // Four ways to be refused: an option without its value, an action not in the list, an unknown
    // option, and a single argument of 8193 characters.
    for (const QStringList& bad : {QStringList{QStringLiteral("--action")}, QStringList{QStringLiteral("--action"), QStringLiteral("rm")},
                                   QStringList{QStringLiteral("--frobnicate")}, QStringList{QString(8193, u'x')}})
        EXPECT_TRUE(parse(bad).error.has_value()) << bad.join(u' ').left(40).toStdString();

    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("murnavel://auth?n=%1").arg(i);
    // The overlong entry goes second, where it would do harm if handled wrongly. If it ended the
    // scan, only one URL would be accepted; if the list were cut to maxURLs before filtering, the
    // entry would take up a place and the result would be one short.
    many.insert(1, QString(9000, u'y'));
    const QStringList accepted = LaunchContext::acceptedURLs(many);
    EXPECT_EQ(accepted.size(), LaunchContext::maxURLs);
    EXPECT_FALSE(accepted.contains(QString(9000, u'y')));
}

} // namespace
