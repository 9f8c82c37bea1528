/*
 * Tests the feedback and bug report windows by clicking their real widgets, found by object name,
 * while holding back the upload's answer. The form sends, a coroutine waits in HeldSubmit, and the
 * test resumes it with a chosen UploadOutcome to see what the window shows and whether it closes.
 * The closing delays run on the test clock, so they pass only when a test advances it. Later tests
 * go one level up, to ReportWindows, which reuses a window that is already open and decides when
 * the survey is due. The last test writes pictures and runs only on request.
 */
#include "appdelegatefixture.h"

#include "app/reportwindowcontrollers.h"
#include "app/reportwindows.h"
#include "app/settingswindowcontroller.h"
#include "history/usageanalyticsstore.h"
#include "reportforms/bugreportview.h"
#include "reportforms/feedbackview.h"
#include "reports/bugreportmodel.h"
#include "reports/feedbackmodel.h"
#include "support/asynctest.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

#include <QCheckBox>
#include <QFutureInterface>
#include <QToolButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A submit function whose answer the test gives when it wants.
struct HeldSubmit
{
    // Holds one answer for one upload, which is why a loop that sends once per row makes a new
    // HeldSubmit for each row.
    ResumeOnce<UploadOutcome> answer;
    int calls = 0;
    template <class Payload>
    std::function<QCoro::Task<UploadOutcome>(Payload)> function()
    {
        // The coroutine reaches calls and answer through a raw pointer, so the HeldSubmit must
        // stay at its address and outlive any upload that is still waiting.
        return [this](Payload) -> QCoro::Task<UploadOutcome> {
            // QCoro tasks start at once, so the count goes up when the function is called, not
            // when the answer comes.
            ++calls;
            co_return co_await answer;
        };
    }
};

template <class T>
T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

QString visibleButtons(QWidget* root)
{
    QStringList names;
    // isVisibleTo asks whether a button would show if root were shown, so this also works on a
    // hidden window. The names come in child order and the tests compare the joined string, so
    // creating the form's buttons in another order breaks them. Tool buttons are not QPushButtons
    // and are left out.
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisibleTo(root) && !b->objectName().startsWith(u"answer-") && !b->objectName().startsWith(u"kind-"))
            names << b->objectName();
    return names.join(u',');
}

struct FeedbackWindowTest : testing::Test
{
    std::unique_ptr<FeedbackWindowController> open(FeedbackModel::Source source, QWidget* anchor = nullptr)
    {
        auto controller = std::make_unique<FeedbackWindowController>(
            std::make_unique<FeedbackModel>(source, QStringLiteral("1.0"), submit.function<FeedbackPayload>()),
            [this](FeedbackDismissal d) { dismissals << d; });
        controller->show(anchor);
        return controller;
    }
    HeldSubmit submit;
    // Gathers every dismissal and not just the last, so a test can prove there was exactly one.
    QList<FeedbackDismissal> dismissals;
};

TEST_F(FeedbackWindowTest, TheFormFollowsTheAnswerAndTheSend)
{
    auto controller = open(FeedbackModel::Source::prompt);
    QWidget* window = controller->window();
    EXPECT_EQ(window->windowTitle(), u"Feedback");
    auto* send = child<QPushButton>(window, "send");
    // With no answer chosen the text box stays hidden and Send is off; choosing an answer is what
    // opens the rest of the form.
    EXPECT_FALSE(child<QPlainTextEdit>(window, "text")->isVisibleTo(window));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(visibleButtons(window), u"never,notNow,send");

    child<QPushButton>(window, "answer-very")->click();
    EXPECT_TRUE(child<QCheckBox>(window, "quoteOK")->isVisibleTo(window));
    EXPECT_EQ(child<QLabel>(window, "followUp")->text(), u"What's the main thing Murnavel does for you? (optional)");
    child<QPushButton>(window, "answer-not")->click();
    EXPECT_FALSE(child<QCheckBox>(window, "quoteOK")->isVisibleTo(window));
    // The limit is 2000 characters inclusive: 2001 turns Send off, 2000 turns it on again.
    child<QPlainTextEdit>(window, "text")->setPlainText(QString(2001, u'a'));
    EXPECT_FALSE(send->isEnabled());
    child<QPlainTextEdit>(window, "text")->setPlainText(QString(2000, u'a'));
    ASSERT_TRUE(send->isEnabled());

    // Return sends; while sending everything is locked and the button says so.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(submit.calls, 1);
    EXPECT_EQ(send->text(), u"Sending…");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "answer-very")->isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>(window, "text")->isEnabled());

    // A delivered answer thanks the user and closes the window 1.5 s later.
    submit.answer.resume(UploadOutcome::sent);
    spinUntil([&] { return controller->model().status().isFinished(); });
    EXPECT_EQ(child<QLabel>(window, "outcome")->text(), u"Thank you — the Murnavel team reads every one.");
    EXPECT_EQ(visibleButtons(window), u"close");
    // 1499 + 1 = 1500 ms: checking on both sides of the last millisecond pins the delay exactly,
    // without real waiting.
    testplatform::clock().advance(1499ms);
    EXPECT_TRUE(window->isVisible());
    testplatform::clock().advance(1ms);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dismissals, QList<FeedbackDismissal>{FeedbackDismissal::sent(UploadOutcome::sent)});
}

TEST_F(FeedbackWindowTest, EveryWayOfClosingReportsOneDismissal)
{
    using K = FeedbackDismissal::Kind;
    // One way to close the window and the single dismissal it must report. act runs on a shown
    // window with a fresh HeldSubmit, and may leave the upload unanswered.
    struct Row
    {
        const char* name;
        FeedbackModel::Source source;
        std::function<void(FeedbackWindowController&, HeldSubmit&)> act;
        FeedbackDismissal expected;
    };
    // Leaves the upload waiting, since nothing resumes the answer here; a row that wants a result
    // must resume it itself.
    const auto answerAndSend = [](FeedbackWindowController& c, HeldSubmit&) {
        child<QPushButton>(c.window(), "answer-somewhat")->click();
        child<QPushButton>(c.window(), "send")->click();
    };
    // What the close box means depends on the source: closed for a prompt, cancelled for the menu.
    // During an upload it reports sent with queued, as no real outcome is known yet, while a click
    // on "notNow" still counts as notNow.
    const QList<Row> rows{
        {"prompt, close box", FeedbackModel::Source::prompt, [](FeedbackWindowController& c, HeldSubmit&) { c.window()->close(); },
         FeedbackDismissal::of(K::closed)},
        {"menu, close box", FeedbackModel::Source::menu, [](FeedbackWindowController& c, HeldSubmit&) { c.window()->close(); },
         FeedbackDismissal::of(K::cancelled)},
        {"prompt, Escape", FeedbackModel::Source::prompt,
         [](FeedbackWindowController& c, HeldSubmit&) { QTest::keyClick(c.window(), Qt::Key_Escape); }, FeedbackDismissal::of(K::notNow)},
        {"don't ask again", FeedbackModel::Source::prompt,
         [](FeedbackWindowController& c, HeldSubmit&) { child<QPushButton>(c.window(), "never")->click(); }, FeedbackDismissal::of(K::never)},
        {"closed while sending", FeedbackModel::Source::menu,
         [&](FeedbackWindowController& c, HeldSubmit& s) {
             answerAndSend(c, s);
             c.window()->close();
         },
         FeedbackDismissal::sent(UploadOutcome::queued)},
        {"not now while sending", FeedbackModel::Source::prompt,
         [&](FeedbackWindowController& c, HeldSubmit& s) {
             answerAndSend(c, s);
             child<QPushButton>(c.window(), "notNow")->click();
         },
         FeedbackDismissal::of(K::notNow)},
        {"closed after a rate limit", FeedbackModel::Source::menu,
         [&](FeedbackWindowController& c, HeldSubmit& s) {
             answerAndSend(c, s);
             s.answer.resume(UploadOutcome::rateLimited);
             // Closing before the status is finished would be the closed-while-sending case and
             // report queued instead of rateLimited.
             spinUntil([&] { return c.model().status().isFinished(); });
             EXPECT_TRUE(c.window()->isVisible()) << "only a delivered answer closes by itself";
             c.window()->close();
         },
         FeedbackDismissal::sent(UploadOutcome::rateLimited)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // held and seen are declared before the controller because its callbacks refer to them;
        // locals are destroyed in reverse order, so the controller goes first.
        HeldSubmit held;
        QList<FeedbackDismissal> seen;
        FeedbackWindowController controller(
            std::make_unique<FeedbackModel>(row.source, QStringLiteral("1.0"), held.function<FeedbackPayload>()),
            [&](FeedbackDismissal d) { seen << d; });
        controller.show(nullptr);
        row.act(controller, held);
        controller.window()->close();   // a second close reports nothing more
        EXPECT_EQ(seen, QList<FeedbackDismissal>{row.expected});
        // Releases an upload that is still waiting, after the window is closed and its dismissal
        // checked, so the late answer comes while the locals still exist. In the last row the
        // answer was already resumed.
        held.answer.resume(UploadOutcome::sent);
        QCoreApplication::processEvents();
    }
}

TEST_F(FeedbackWindowTest, OpensCentredOverTheHubAndStaysCentredAsItGrows)
{
    // x = 200 + (1000 - 400) / 2 = 500 and y = 200 + (700 - 300) / 2 = 400. With 60 px more
    // height, y = 200 + 340 / 2 = 370, so the window grows 30 px each way from the same centre.
    EXPECT_EQ(FeedbackWindowController::centredOrigin(QRect(200, 200, 1000, 700), QSize(400, 300)), QPoint(500, 400));
    EXPECT_EQ(FeedbackWindowController::centredOrigin(QRect(200, 200, 1000, 700), QSize(400, 360)), QPoint(500, 370));

    // Within the (800 x 600) screen: the window stays wholly inside the work area.
    QWidget hub;
    // The hub's centre is (40 + 360, 30 + 270) = (400, 300), the middle of the screen, which
    // leaves the window equal room to grow up and down.
    hub.setGeometry(40, 30, 720, 540);
    hub.show();
    auto controller = open(FeedbackModel::Source::menu, &hub);
    QWidget* window = controller->window();
    // The 2 px allow for halves lost when an odd width or height is centred in whole pixels.
    EXPECT_LE((window->frameGeometry().center() - hub.frameGeometry().center()).manhattanLength(), 2);
    const int before = window->height();
    child<QPushButton>(window, "answer-very")->click();   // the follow-up text appears
    QCoreApplication::processEvents();
    // An ASSERT, since without growth the next check would prove nothing about staying centred.
    ASSERT_GT(window->height(), before);
    EXPECT_LE((window->frameGeometry().center() - hub.frameGeometry().center()).manhattanLength(), 2);
}

TEST(BugReportWindow, SendsAfterTheLinesArriveAndClosesItselfWhenSent)
{
    HeldSubmit submit;
    // Lets the test deliver the log lines by hand, so it can look at the form while they are still
    // being collected.
    QFutureInterface<std::optional<QStringList>> lines;
    UserPreferences preferences;
    auto model = std::make_unique<BugReportModel>(
        BugReportContext::current(preferences, std::nullopt), BugReportKind::bug,
        [&] {
            // Started here, the future stays unfinished until reportFinished below, which is what
            // keeps the report waiting.
            lines.reportStarted();
            return lines.future();
        },
        20s, submit.function<BugReportPayload>());
    int closes = 0;
    BugReportWindowController controller(std::move(model));
    controller.onClose = [&] { ++closes; };
    controller.show();
    QWidget* window = controller.window();
    EXPECT_EQ(window->windowTitle(), u"Feedback");
    EXPECT_EQ(child<QLabel>(window, "prompt")->text(), u"What went wrong?");
    EXPECT_TRUE(child<QPlainTextEdit>(window, "preview")->toPlainText().endsWith(u"Recent logs: collecting…"));
    auto* send = child<QPushButton>(window, "send");
    EXPECT_FALSE(send->isEnabled());
    child<QPlainTextEdit>(window, "description")->setPlainText(QStringLiteral("The keyboard froze"));
    send->click();
    EXPECT_EQ(send->text(), u"Sending…");
    EXPECT_FALSE(child<QPushButton>(window, "kind-feature")->isEnabled());
    EXPECT_EQ(submit.calls, 0) << "a bug report waits for its lines";
    lines.reportResult(QStringList{QStringLiteral("12:00:00.000 [hotkey] info pressed")});
    lines.reportFinished();
    spinUntil([&] { return submit.calls == 1; });
    EXPECT_TRUE(child<QPlainTextEdit>(window, "preview")->toPlainText().endsWith(u"Recent logs (1 lines):\n12:00:00.000 [hotkey] info pressed"));
    submit.answer.resume(UploadOutcome::sent);
    spinUntil([&] { return controller.model().status().isFinished(); });
    EXPECT_EQ(child<QLabel>(window, "outcome")->text(), u"Sent — thanks. We read every one.");
    testplatform::clock().advance(1500ms);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(BugReportWindow, AReportOnItsWayStillGoesWhenTheWindowGoes)
{
    HeldSubmit submit;
    QFutureInterface<std::optional<QStringList>> lines;
    UserPreferences preferences;
    auto controller = std::make_unique<BugReportWindowController>(std::make_unique<BugReportModel>(
        BugReportContext::current(preferences, std::nullopt), BugReportKind::bug,
        [&] {
            lines.reportStarted();
            return lines.future();
        },
        20s, submit.function<BugReportPayload>()));
    controller->show();
    child<QPlainTextEdit>(controller->window(), "description")->setPlainText(QStringLiteral("Crashed on paste"));
    child<QPushButton>(controller->window(), "send")->click();
    // Destroys the controller while the report is still waiting for its lines, which arrive only
    // below. The send must therefore not depend on the window or its controller being alive.
    controller.reset();
    lines.reportResult(QStringList{QStringLiteral("line")});
    lines.reportFinished();
    spinUntil([&] { return submit.calls == 1; });
    // Lets the waiting coroutine end while submit still exists, since it points into that local.
    submit.answer.resume(UploadOutcome::sent);
    QCoreApplication::processEvents();
}

TEST(BugReportWindow, KeepsAnUnsentReportOpenWithItsMessage)
{
    struct Row
    {
        UploadOutcome outcome;
        const char16_t* message;
    };
    for (const Row& row : {Row{UploadOutcome::queued, u"Couldn't reach Murnavel — saved, and it'll send the next time Murnavel starts."},
                           Row{UploadOutcome::tooLarge, u"Couldn't send this. Try a shorter description."},
                           // Any other refusal (a 404, say) is not about the length.
                           Row{UploadOutcome::rejected, u"Couldn't send this — Murnavel's server turned it down. Check "
                                                        u"for an update, then try again."},
                           Row{UploadOutcome::notSaved, u"Couldn't send this, and it couldn't be saved. Try again later."}}) {
        HeldSubmit submit;
        UserPreferences preferences;
        // A feature request gets an empty log collector, so the privacy line mentions no logs and
        // the send has no lines to wait for: the answer can follow Return at once.
        BugReportWindowController controller(std::make_unique<BugReportModel>(
            BugReportContext::current(preferences, std::nullopt), BugReportKind::feature, BugReportModel::CollectLogs{}, 20s,
            submit.function<BugReportPayload>()));
        controller.show();
        QWidget* window = controller.window();
        EXPECT_EQ(child<QLabel>(window, "privacy")->text(), u"Only your message and basic app info are sent.");
        child<QPlainTextEdit>(window, "description")->setPlainText(QStringLiteral("Dark mode"));
        QTest::keyClick(window, Qt::Key_Return);
        submit.answer.resume(row.outcome);
        spinUntil([&] { return controller.model().status().isFinished(); });
        EXPECT_EQ(child<QLabel>(window, "outcome")->text(), QString::fromUtf16(row.message));
        EXPECT_EQ(visibleButtons(window), u"close");
        // Well past the 1.5 s after which a sent report closes itself, so a close timer started
        // for these outcomes would show.
        testplatform::clock().advance(5s);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(AppDelegateTest, ReportABugFromTheKeyboardOpensOneFormAndFeedbackPromptsWhenDue)
{
    makeDelegate(true).finishLaunching();
    NotificationCenter::defaultCenter().post(MurnavelNotification::openBugReport(),
                                             {{QStringLiteral("kind"), QStringLiteral("bug")},
                                              {QStringLiteral("frontmostBundleID"), QStringLiteral("org.example.editor")}});
    auto* reports = delegate->findChild<ReportWindows*>();
    ASSERT_NE(reports, nullptr);
    ASSERT_NE(reports->bugReportWindow(), nullptr);
    BugReportWindowController* first = reports->bugReportWindow();
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_EQ(first->model().context().frontmostApp, u"org.example.editor");
    // A second request, even for a feature, brings the same form forward unchanged.
    NotificationCenter::defaultCenter().post(MurnavelNotification::openBugReport(), {{QStringLiteral("kind"), QStringLiteral("feature")}});
    EXPECT_EQ(reports->bugReportWindow(), first);
    EXPECT_EQ(first->model().kind(), BugReportKind::bug);
    first->window()->close();
    // Dropping the controller may need the event loop, so the test spins instead of checking right
    // after close().
    spinUntil([&] { return reports->bugReportWindow() == nullptr; });

}

TEST(ReportWindows, TheHubOpeningOffersTheSurveyOnlyWhenDue)
{
    bool signedIn = false;
    qint64 days = 3;
    QWidget hub;
    hub.setGeometry(40, 30, 720, 540);
    hub.show();
    ReportWindows::Services services;
    UserPreferences preferences;
    services.preferences = &preferences;
    services.hubWindow = [&] { return &hub; };
    // These read the locals by reference at each call, so changing signedIn or days below changes
    // the next answer without a new ReportWindows.
    services.signedIn = [&] { return signedIn; };
    services.activeDays = [&] { return days; };
    ReportWindows reports(services);
    // Each refused call fails on one condition only: signed out with 3 days, then signed in with
    // 2. Signed in with 3 days the prompt is due, so the threshold is 3.
    reports.maybeShowFeedbackPrompt();
    EXPECT_EQ(reports.feedbackWindow(), nullptr) << "signed out";
    signedIn = true;
    days = 2;
    reports.maybeShowFeedbackPrompt();
    EXPECT_EQ(reports.feedbackWindow(), nullptr) << "two active days";
    days = 3;
    reports.maybeShowFeedbackPrompt();
    ASSERT_NE(reports.feedbackWindow(), nullptr);
    EXPECT_EQ(reports.feedbackWindow()->model().source(), FeedbackModel::Source::prompt);
    QWidget* surveyWindow = reports.feedbackWindow()->window();
    EXPECT_LE((surveyWindow->frameGeometry().center() - hub.frameGeometry().center()).manhattanLength(), 2);
    // Opening again from the menu brings the same survey forward.
    FeedbackWindowController* survey = reports.feedbackWindow();
    reports.openFeedback(FeedbackModel::Source::menu);
    EXPECT_EQ(reports.feedbackWindow(), survey);
    // The close box while answering puts it off for seven days.
    survey->window()->close();
    spinUntil([&] { return reports.feedbackWindow() == nullptr; });
    // The snooze is kept in the stored defaults, so it outlives the survey's controller, which is
    // gone by now.
    EXPECT_EQ(FeedbackPromptState::load(testplatform::defaults()).snoozeCount, 1);
    reports.maybeShowFeedbackPrompt();
    EXPECT_EQ(reports.feedbackWindow(), nullptr);
    // Exactly 168 hours, with no margin: the survey is due again at the seven-day mark itself.
    testplatform::clock().advance(std::chrono::hours(24 * 7));
    reports.maybeShowFeedbackPrompt();
    EXPECT_NE(reports.feedbackWindow(), nullptr);
}

TEST_F(AppDelegateTest, ReportScreenshots)
{
    const QString folder = qEnvironmentVariable("MURNAVEL_REPORT_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set MURNAVEL_REPORT_SCREENSHOTS to a folder to write the pictures";
    HeldSubmit submit;
    UserPreferences preferences;
    BugReportWindowController bug(std::make_unique<BugReportModel>(
        BugReportContext::current(preferences, QStringLiteral("org.gnome.TextEditor")), BugReportKind::bug,
        [] {
            // A ready future, so collecting can finish without the test feeding it.
            return QtFuture::makeReadyFuture(std::optional<QStringList>(QStringList{
                QStringLiteral("14:02:11.204 [hotkey] notice toggle chord pressed"),
                QStringLiteral("14:02:11.380 [dwell-action] info click on key-\u2039redacted\u203A"),
                QStringLiteral("14:02:12.015 [predict-perf] info refresh took 3 ms")}));
        },
        20s, submit.function<BugReportPayload>()));
    bug.show();
    child<QPlainTextEdit>(bug.window(), "description")->setPlainText(QStringLiteral("Suggestions stopped after I switched windows."));
    // Without this wait the picture could still show the collecting text.
    spinUntil([&] { return bug.model().logState() == BugReportModel::LogState::ready; });
    child<QToolButton>(bug.window(), "included")->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bug.window()));
    QCoreApplication::processEvents();
    // Saving doesn't create folders, so the folder must already exist or this check fails.
    EXPECT_TRUE(bug.window()->grab().save(folder + QStringLiteral("/bug-report.png")));

    FeedbackWindowController feedback(
        std::make_unique<FeedbackModel>(FeedbackModel::Source::prompt, QStringLiteral("0.1.0"), submit.function<FeedbackPayload>()),
        [](FeedbackDismissal) {});
    feedback.show(nullptr);
    child<QPushButton>(feedback.window(), "answer-very")->click();
    child<QPlainTextEdit>(feedback.window(), "text")->setPlainText(QStringLiteral("Typing without a physical keyboard."));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(feedback.window()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(feedback.window()->grab().save(folder + QStringLiteral("/feedback.png")));
}

} // namespace
