#include "reports/pendinguploadqueue.h"
#include "reports/reportservices.h"
#include "reportsfixture.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class UploadQueueTest : public testing::Test
{
protected:
    PendingUploadQueue makeQueue(PendingUploadQueue::Decodes decodes = {})
    {
        return PendingUploadQueue(proxy.route(QStringLiteral("/v1/feedback")), &proxy.client, folder, std::move(decodes),
                                  [this] { return clockNow; });
    }
    void writePending(const QString& name, const QByteArray& body = R"({"n":1})")
    {
        testplatform::writeFile(QDir(folder).filePath(name), body);
    }
    [[nodiscard]] QStringList names() const
    {
        QStringList list = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return list;
    }

    LoopbackProxy proxy;
    QString folder = testplatform::dataPath() + QStringLiteral("/pending-feedback");
    QDateTime clockNow = now;
};

TEST_F(UploadQueueTest, SubmitClassifiesTheAnswerAndKeepsWhatMayPass)
{
    struct Row
    {
        int status;
        QByteArray body;
        UploadOutcome outcome;
        bool kept;
    };
    const QList<Row> rows{
        {200, "{}", UploadOutcome::sent, false},
        {200, "[1]", UploadOutcome::sent, false},
        {200, "\"ok\"", UploadOutcome::sent, false},
        {200, "", UploadOutcome::queued, true},
        {200, "not json", UploadOutcome::queued, true},
        {401, "{}", UploadOutcome::signInRequired, true},
        {429, "{}", UploadOutcome::rateLimited, false},
        {403, "{}", UploadOutcome::rejected, false},
        {404, "{}", UploadOutcome::rejected, false},
        {413, "{}", UploadOutcome::tooLarge, false},
        {503, "{}", UploadOutcome::queued, true},
        {302, "{}", UploadOutcome::queued, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        QDir(folder).removeRecursively();
        proxy.server.answerAll(row.status, row.body);
        PendingUploadQueue queue = makeQueue();
        const QJsonObject payload{{QStringLiteral("answer"), QStringLiteral("very")}, {QStringLiteral("path"), QStringLiteral("a/b")}};
        EXPECT_EQ(settle(queue.submit(payload)).value, row.outcome);
        const QStringList files = queue.pendingFiles();
        ASSERT_EQ(files.size(), row.kept ? 1 : 0);
        if (!row.kept)
            continue;
        // The kept file holds the bytes that were posted, owner-only, in an owner-only folder.
        QFile file(files[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), proxy.server.requests().last().body);
        EXPECT_EQ(QFileInfo(files[0]).fileName().section(u'-', 0, 0), QString::number(now.toSecsSinceEpoch()));
        EXPECT_TRUE(QFileInfo(files[0]).fileName().contains(QRegularExpression(
            QStringLiteral("^\\d+-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"))));
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(files[0]).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    const HttpRequest& last = proxy.server.requests().last();
    EXPECT_EQ(last.path(), u"/v1/feedback");
    EXPECT_EQ(last.header("content-type"), "application/json");
    EXPECT_EQ(last.header("authorization"), "Bearer tok");
}

TEST_F(UploadQueueTest, AKeepThatWritesNothingIsNotSaved)
{
    proxy.server.answerAll(503, "{}");
    // A plain file where the folder should be: nothing can be written there.
    testplatform::writeFile(folder, "in the way");
    PendingUploadQueue queue = makeQueue();
    EXPECT_EQ(settle(queue.submit(QJsonObject{{QStringLiteral("a"), 1}})).value, UploadOutcome::notSaved);
}

// "Erase all data" while a report is on its way: a failed send must not bring the report (and
// its folder) back to be sent at the next launch; a later submission keeps as before.
TEST_F(UploadQueueTest, AnEraseDuringASendKeepsNothingOfIt)
{
    proxy.server.setHandler([](const HttpRequest&) -> std::optional<HttpResponse> { return std::nullopt; });
    PendingUploadQueue queue = makeQueue();
    auto outcome = start(queue.submit(QJsonObject{{QStringLiteral("a"), 1}}));
    spinUntil([&] { return proxy.server.heldCount() == 1; });
    queue.eraseAll();
    proxy.server.release(HttpResponse{503, "{}"});
    spinUntil([&] { return outcome->done; });
    EXPECT_EQ(outcome->value, UploadOutcome::notSaved);
    EXPECT_FALSE(QFileInfo::exists(folder));

    proxy.server.answerAll(503, "{}");
    EXPECT_EQ(settle(queue.submit(QJsonObject{{QStringLiteral("a"), 2}})).value, UploadOutcome::queued);
    EXPECT_EQ(queue.pendingFiles().size(), 1);
}

TEST_F(UploadQueueTest, PruneDropsOldFilesAndKeepsTheNewestFive)
{
    const qint64 cutoff = now.toSecsSinceEpoch() - 604800;
    writePending(QString::number(cutoff) + QStringLiteral("-A.json"));        // exactly at the cutoff: stays
    writePending(QString::number(cutoff - 1) + QStringLiteral("-B.json"));    // a second older: goes
    writePending(QStringLiteral("draft-C.json"));                              // no time stamp: goes
    writePending(QStringLiteral("12-D.JSON"));                                 // not a pending file
    writePending(QStringLiteral("notes.txt"));
    for (int i = 1; i <= 5; ++i)
        writePending(QString::number(cutoff + i) + QStringLiteral("-N%1.json").arg(i));
    proxy.server.answerAll(503, "{}");
    PendingUploadQueue queue = makeQueue();
    // A keep prunes: eight pending files plus the new one leave the newest five.
    EXPECT_EQ(settle(queue.submit(QJsonObject{{QStringLiteral("a"), 1}})).value, UploadOutcome::queued);
    QStringList expected{QStringLiteral("12-D.JSON"), QStringLiteral("notes.txt")};
    for (int i = 2; i <= 5; ++i)
        expected.append(QString::number(cutoff + i) + QStringLiteral("-N%1.json").arg(i));
    QStringList kept = names();
    const QString fresh = kept.filter(QRegularExpression(QStringLiteral("^") + QString::number(now.toSecsSinceEpoch()))).value(0);
    ASSERT_FALSE(fresh.isEmpty());
    kept.removeAll(fresh);
    expected.sort();
    kept.sort();
    EXPECT_EQ(kept, expected);
}

TEST_F(UploadQueueTest, TwoKeepsInOneSecondBothStay)
{
    proxy.server.answerAll(503, "{}");
    PendingUploadQueue queue = makeQueue();
    settle(queue.submit(QJsonObject{{QStringLiteral("a"), 1}}));
    settle(queue.submit(QJsonObject{{QStringLiteral("a"), 2}}));
    EXPECT_EQ(queue.pendingFiles().size(), 2);
}

TEST_F(UploadQueueTest, RetryReplaysOldestFirstAndStopsWhereDeliveryMustWait)
{
    struct Row
    {
        const char* name;
        QList<int> statuses;      // the answers to the sends, in order
        QStringList left;         // the files left afterwards
        int sends;
    };
    const qint64 t = now.toSecsSinceEpoch() - 100;
    const QString a = QString::number(t) + QStringLiteral("-A.json"), b = QString::number(t + 1) + QStringLiteral("-B.json"),
                  c = QString::number(t + 2) + QStringLiteral("-C.json");
    const QList<Row> rows{
        {"all accepted", {200, 200, 200}, {}, 3},
        {"second waits", {200, 503, 200}, {b, c}, 2},
        {"first needs sign-in (after the one refresh)", {401, 401}, {a, b, c}, 2},
        {"refused for good goes on", {400, 200, 200}, {}, 3},
        {"rate limit stops and keeps", {200, 429}, {b, c}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder).removeRecursively();
        writePending(c, R"({"n":3})");
        writePending(a, R"({"n":1})");
        writePending(b, R"({"n":2})");
        const int before = proxy.server.count();
        int answered = 0;
        proxy.server.setHandler([&](const HttpRequest&) -> std::optional<HttpResponse> {
            return HttpResponse{row.statuses.value(answered++, 200), "{}"};
        });
        PendingUploadQueue queue = makeQueue();
        settle(queue.retryPending());
        EXPECT_EQ(proxy.server.count() - before, row.sends);
        EXPECT_EQ(proxy.server.requests()[before].body, R"({"n":1})");
        QStringList left = names();
        EXPECT_EQ(left, row.left);
    }
}

TEST_F(UploadQueueTest, RetryDeletesWhatDoesNotDecodeAndGoesOn)
{
    const qint64 t = now.toSecsSinceEpoch() - 100;
    writePending(QString::number(t) + QStringLiteral("-A.json"), "{broken");
    writePending(QString::number(t + 1) + QStringLiteral("-B.json"), R"({"answer":"maybe"})");
    writePending(QString::number(t + 2) + QStringLiteral("-C.json"),
                 R"({"answer":"very","text":"","quoteOK":false,"appVersion":"1"})");
    proxy.server.answerAll(200, "{}");
    PendingUploadQueue queue = makeQueue([](const QByteArray& bytes) { return FeedbackPayload::fromJson(bytes).has_value(); });
    settle(queue.retryPending());
    ASSERT_EQ(proxy.server.count(), 1);
    EXPECT_EQ(FeedbackPayload::fromJson(proxy.server.requests()[0].body)->appVersion, QStringLiteral("1"));
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(UploadQueueTest, AMissingFolderIsAnEmptyQueue)
{
    PendingUploadQueue queue = makeQueue();
    EXPECT_TRUE(queue.pendingFiles().isEmpty());
    settle(queue.retryPending());
    EXPECT_EQ(proxy.server.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(PendingUploadQueueTimestamp, ReadsTheLeadingNumber)
{
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("1700000000-ABC.json")), 1700000000.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("--42--x.json")), 42.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("+7-x.json")), 7.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("12.5-x.json")), 0.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("abc-x.json")), 0.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QStringLiteral("99999999999999999999-x.json")), 0.0);
    EXPECT_EQ(PendingUploadQueue::timestamp(QString()), 0.0);
}

} // namespace
