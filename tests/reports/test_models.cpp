#include "reports/bugreportmodel.h"
#include "reports/feedbackmodel.h"
#include "reports/feedbackprompt.h"
#include "reports/reportservices.h"
#include "reportsfixture.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFutureInterface>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A submit function that records its payloads and answers with a fixed outcome.
template <class Payload>
struct RecordingSubmit
{
    std::shared_ptr<QList<Payload>> payloads = std::make_shared<QList<Payload>>();
    UploadOutcome outcome = UploadOutcome::sent;

    std::function<QCoro::Task<UploadOutcome>(Payload)> function()
    {
        return [payloads = payloads, outcome = outcome](Payload payload) -> QCoro::Task<UploadOutcome> {
            payloads->append(payload);
            co_return outcome;
        };
    }
};

TEST(FeedbackModel, SendsTheTrimmedAnswerAndQuotesOnlyTheVeryDisappointed)
{
    RecordingSubmit<FeedbackPayload> submit;
    FeedbackModel model(FeedbackModel::Source::menu, QStringLiteral("1.2"), submit.function());
    EXPECT_FALSE(model.canSend());
    EXPECT_FALSE(model.followUpPrompt());
    model.setAnswer(FeedbackAnswer::very);
    model.setQuoteOK(true);
    EXPECT_TRUE(model.showsQuoteOption());
    model.setAnswer(FeedbackAnswer::somewhat);
    EXPECT_FALSE(model.showsQuoteOption());
    EXPECT_EQ(model.followUpPrompt(), QStringLiteral("What would make Murnavel a must-have for you?"));
    // 2000 user-perceived characters (each emoji of several code points counts once) after trimming.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    model.setText(QStringLiteral("  \n") + family.repeated(2000) + QStringLiteral("\n "));
    EXPECT_TRUE(model.canSend());
    model.setText(family.repeated(2001));
    EXPECT_FALSE(model.canSend());
    model.setText(QStringLiteral("   "));
    ASSERT_TRUE(model.canSend());
    settle(model.send());
    ASSERT_EQ(submit.payloads->size(), 1);
    EXPECT_EQ(submit.payloads->first(), (FeedbackPayload{FeedbackAnswer::somewhat, QString(), false, QStringLiteral("1.2")}));
    EXPECT_EQ(model.status(), ReportStatus::finished(UploadOutcome::sent));
    // A finished survey neither changes nor sends again.
    model.setAnswer(FeedbackAnswer::very);
    settle(model.send());
    EXPECT_EQ(submit.payloads->size(), 1);
    EXPECT_EQ(model.answer(), FeedbackAnswer::somewhat);
}

TEST(FeedbackPayload, EncodesAllFourMembersAndRequiresThem)
{
    const FeedbackPayload payload{FeedbackAnswer::notDisappointed, QStringLiteral("x"), false, QStringLiteral("2")};
    EXPECT_EQ(QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact),
              R"({"answer":"not","appVersion":"2","quoteOK":false,"text":"x"})");
    EXPECT_EQ(FeedbackPayload::fromJson(QJsonDocument(payload.toJson()).toJson()), payload);
    EXPECT_FALSE(FeedbackPayload::fromJson(R"({"answer":"meh","text":"","quoteOK":false,"appVersion":"2"})"));
    EXPECT_FALSE(FeedbackPayload::fromJson(R"({"answer":"very","text":"","appVersion":"2"})"));
}

TEST(FeedbackPrompt, OffersItselfOnlyWhenTheScheduleAllows)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Row
    {
        const char* name;
        FeedbackPromptState state;
        bool signedIn;
        qint64 days;
        bool prompts;
    };
    const QList<Row> rows{
        {"fresh, third day", {}, true, 3, true},
        {"second day", {}, true, 2, false},
        {"signed out", {}, false, 9, false},
        {"done", {0, std::nullopt, true}, true, 9, false},
        {"two snoozes, due", {2, now.addSecs(-1), false}, true, 9, true},
        {"due exactly now", {1, now, false}, true, 9, true},
        {"still snoozed", {1, now.addSecs(1), false}, true, 9, false},
        {"three snoozes", {3, now.addSecs(-1), false}, true, 9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.state.allowsPrompt(row.signedIn, row.days, now), row.prompts);
    }
}

TEST(FeedbackPrompt, EachEndingChangesTheStoredSchedule)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    using K = FeedbackDismissal::Kind;
    struct Row
    {
        FeedbackDismissal dismissal;
        FeedbackPromptState after;
    };
    const FeedbackPromptState snoozed{1, now.addSecs(604800), false};
    const FeedbackPromptState done{0, std::nullopt, true};
    const QList<Row> rows{
        {FeedbackDismissal::sent(UploadOutcome::sent), done},
        {FeedbackDismissal::sent(UploadOutcome::queued), done},
        {FeedbackDismissal::sent(UploadOutcome::signInRequired), done},
        {FeedbackDismissal::sent(UploadOutcome::rateLimited), {}},
        {FeedbackDismissal::sent(UploadOutcome::rejected), {}},
        {FeedbackDismissal::sent(UploadOutcome::notSaved), {}},
        {FeedbackDismissal::of(K::never), done},
        {FeedbackDismissal::of(K::notNow), snoozed},
        {FeedbackDismissal::of(K::closed), snoozed},
        {FeedbackDismissal::of(K::cancelled), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.dismissal.kind) * 10 + int(row.dismissal.outcome));
        FeedbackPromptState state;
        state.apply(row.dismissal, now);
        EXPECT_EQ(state, row.after);
    }
    // Stored as JSON with the date in seconds since 2001 and read back; unreadable reads as fresh.
    snoozed.store(testplatform::defaults());
    EXPECT_EQ(*testplatform::defaults().dataReading(QStringLiteral("feedbackPrompt.state")),
              R"({"done":false,"snoozeCount":1,"snoozedUntil":822297600})");
    EXPECT_EQ(FeedbackPromptState::load(testplatform::defaults()), snoozed);
    testplatform::defaults().setValue(QStringLiteral("feedbackPrompt.state"), QByteArray(R"({"snoozeCount":1,"done":false})"));
    EXPECT_EQ(FeedbackPromptState::load(testplatform::defaults()), (FeedbackPromptState{1, std::nullopt, false}));
    testplatform::defaults().setValue(QStringLiteral("feedbackPrompt.state"), QByteArray(R"({"snoozeCount":1})"));
    EXPECT_EQ(FeedbackPromptState::load(testplatform::defaults()), FeedbackPromptState{});
}

// Log lines the test hands over when it wants.
struct ControlledLogs
{
    QFutureInterface<std::optional<QStringList>> promise;
    BugReportModel::CollectLogs function()
    {
        return [this] {
            promise.reportStarted();
            return promise.future();
        };
    }
    void deliver(std::optional<QStringList> lines)
    {
        promise.reportResult(lines);
        promise.reportFinished();
    }
};

BugReportContext sampleContext()
{
    UserPreferences preferences;
    return BugReportContext::current(preferences, std::nullopt);
}

TEST(BugReportModel, ABugReportWaitsForItsLinesWithinTheLimit)
{
    ControlledLogs logs;
    RecordingSubmit<BugReportPayload> submit;
    BugReportModel model(sampleContext(), BugReportKind::bug, logs.function(), 20s, submit.function());
    EXPECT_TRUE(model.includedText().endsWith(QStringLiteral("\n\nRecent logs: collecting…")));
    model.setDescription(QStringLiteral("  It froze \n"));
    auto sending = start(model.send());
    EXPECT_TRUE(model.status().isSending());
    model.setKind(BugReportKind::feature);   // locked while sending
    testplatform::clock().advance(19s);
    logs.deliver(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    spinUntil([&] { return sending->done; });
    ASSERT_EQ(submit.payloads->size(), 1);
    const BugReportPayload& payload = submit.payloads->first();
    EXPECT_EQ(payload.kind, BugReportKind::bug);
    EXPECT_EQ(payload.description, QStringLiteral("It froze"));
    EXPECT_EQ(payload.logs, QStringLiteral("a\nb"));
    EXPECT_FALSE(payload.context.logsUnavailable);
    EXPECT_TRUE(model.includedText().endsWith(QStringLiteral("\n\nRecent logs (2 lines):\na\nb")));
}

TEST(BugReportModel, LateLinesAreIgnoredAndTheReportGoesWithoutThem)
{
    ControlledLogs logs;
    RecordingSubmit<BugReportPayload> submit;
    BugReportModel model(sampleContext(), BugReportKind::bug, logs.function(), 20s, submit.function());
    model.setDescription(QStringLiteral("It froze"));
    auto sending = start(model.send());
    testplatform::clock().advance(20s);
    spinUntil([&] { return sending->done; });
    ASSERT_EQ(submit.payloads->size(), 1);
    EXPECT_TRUE(submit.payloads->first().logs.isEmpty());
    EXPECT_TRUE(submit.payloads->first().context.logsUnavailable);
    logs.deliver(QStringList{QStringLiteral("late")});
    QCoreApplication::processEvents();
    EXPECT_EQ(model.logState(), BugReportModel::LogState::unavailable);
    EXPECT_TRUE(model.includedText().endsWith(QStringLiteral("unavailable — this report will be sent without them.")));
}

TEST(BugReportModel, FeatureRequestsAndReadyStatesDoNotWait)
{
    struct Row
    {
        const char* name;
        BugReportKind kind;
        std::optional<std::optional<QStringList>> delivered;   // before sending; none: still loading
        QString logs;
        bool unavailable;
    };
    const QList<Row> rows{
        {"feature while loading", BugReportKind::feature, std::nullopt, QString(), false},
        {"bug, store unreadable", BugReportKind::bug, std::optional<QStringList>(), QString(), true},
        {"bug, empty collection", BugReportKind::bug, std::optional<QStringList>(QStringList{}), QString(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControlledLogs logs;
        RecordingSubmit<BugReportPayload> submit;
        BugReportModel model(sampleContext(), row.kind, logs.function(), 20s, submit.function());
        if (row.delivered) {
            logs.deliver(*row.delivered);
            spinUntil([&] { return model.logState() != BugReportModel::LogState::loading; });
        }
        model.setDescription(QStringLiteral("x"));
        settle(model.send());
        ASSERT_EQ(submit.payloads->size(), 1);
        EXPECT_EQ(submit.payloads->first().logs, row.logs);
        EXPECT_EQ(submit.payloads->first().context.logsUnavailable, row.unavailable);
        if (row.delivered && *row.delivered)
            EXPECT_TRUE(model.includedText().endsWith(QStringLiteral("\n\nRecent logs (0 lines):")));
    }
}

TEST(BugReportModel, SendingNeedsTextWithinTheLimit)
{
    BugReportModel model(sampleContext(), BugReportKind::bug, {}, 20s, RecordingSubmit<BugReportPayload>().function());
    model.setDescription(QStringLiteral(" \n\t "));
    EXPECT_FALSE(model.canSend());
    model.setDescription(QStringLiteral(" ") + QString(2000, u'a') + QStringLiteral("\n"));
    EXPECT_TRUE(model.canSend());
    model.setDescription(QString(2001, u'a'));
    EXPECT_FALSE(model.canSend());
}

TEST(BugReportModel, ALateOutcomeDoesNotTouchAGoneModel)
{
    ResumeOnce<UploadOutcome> answer;
    auto model = std::make_unique<BugReportModel>(sampleContext(), BugReportKind::feature, BugReportModel::CollectLogs{}, 20s,
                                                  [answer](BugReportPayload) -> QCoro::Task<UploadOutcome> {
                                                      co_return co_await answer;
                                                  });
    model->setDescription(QStringLiteral("x"));
    auto sending = start(model->send());
    model.reset();
    answer.resume(UploadOutcome::sent);
    spinUntil([&] { return sending->done; });
    SUCCEED();
}

TEST(BugReportContext, DescribesThisBuildAndTheSixSettings)
{
    UserPreferences preferences;
    preferences.setDwellEnabled(true);
    preferences.setScanModeEnabled(false);
    preferences.setAutoCorrectOnSpaceEnabled(false);
    preferences.setPauseMediaDuringDictation(false);
    preferences.setKeySoundsEnabled(false);
    preferences.setPolishIntensity(PolishIntensity::none);
    const BugReportContext context = BugReportContext::current(preferences, QStringLiteral("org.gnome.gedit"));
    EXPECT_EQ(context.frontmostApp, QStringLiteral("org.gnome.gedit"));
    EXPECT_EQ(BugReportContext::current(preferences, std::nullopt).frontmostApp, QStringLiteral("dashboard"));
    EXPECT_EQ(context.features.keys(), (QStringList{QStringLiteral("autoCorrectOnSpace"), QStringLiteral("dwell"), QStringLiteral("keySounds"),
                                                    QStringLiteral("pauseMediaDuringDictation"), QStringLiteral("polishIntensity"),
                                                    QStringLiteral("scanMode")}));
    EXPECT_EQ(context.features.value(QStringLiteral("dwell")), QStringLiteral("on"));
    EXPECT_EQ(context.features.value(QStringLiteral("polishIntensity")), QStringLiteral("none"));
    EXPECT_FALSE(context.installID.isEmpty());
    EXPECT_FALSE(context.hardware.isEmpty());

    const BugReportPayload payload{BugReportKind::feature, QStringLiteral("d"), context, QString()};
    const QByteArray bytes = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(bytes.startsWith(R"({"context":{"appVersion":)"));
    EXPECT_TRUE(bytes.contains(R"("kind":"feature")"));
    EXPECT_EQ(BugReportPayload::fromJson(bytes), payload);
    QJsonObject broken = payload.toJson();
    broken.insert(QStringLiteral("kind"), QStringLiteral("idea"));
    EXPECT_FALSE(BugReportPayload::fromJson(QJsonDocument(broken).toJson()));
    broken = payload.toJson();
    broken.remove(QStringLiteral("logs"));
    EXPECT_FALSE(BugReportPayload::fromJson(QJsonDocument(broken).toJson()));
}

TEST(ReportServices, PostToTheirRoutesAndKeepInTheirFolders)
{
    LoopbackProxy proxy;
    testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), proxy.server.baseURL().toString());
    proxy.server.answerAll(503, "{}");
    BugReportService bugs(&proxy.client, testplatform::dataPath() + QStringLiteral("/pending-bug-reports"));
    FeedbackService feedback(&proxy.client, testplatform::dataPath() + QStringLiteral("/pending-feedback"));
    EXPECT_EQ(settle(bugs.submit(BugReportPayload{BugReportKind::bug, QStringLiteral("d"), sampleContext(), QString()})).value,
              UploadOutcome::queued);
    EXPECT_EQ(settle(feedback.submit(FeedbackPayload{FeedbackAnswer::very, {}, true, QStringLiteral("1")})).value,
              UploadOutcome::queued);
    ASSERT_EQ(proxy.server.count(), 2);
    EXPECT_EQ(proxy.server.requests()[0].path(), u"/v1/bug-report");
    EXPECT_EQ(proxy.server.requests()[1].path(), u"/v1/feedback");
    EXPECT_EQ(bugs.queue().pendingFiles().size(), 1);
    EXPECT_EQ(feedback.queue().pendingFiles().size(), 1);
    proxy.server.answerAll(200, "{}");
    settle(bugs.retryPending());
    settle(feedback.retryPending());
    EXPECT_EQ(proxy.server.count(), 4);
    EXPECT_TRUE(bugs.queue().pendingFiles().isEmpty());
    EXPECT_TRUE(feedback.queue().pendingFiles().isEmpty());
}

} // namespace
