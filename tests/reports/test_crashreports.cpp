#include "reports/appversion.h"
#include "reports/crashreporter.h"
#include "reports/reportservices.h"
#include "support/asynctest.h"
#include "support/processhelper.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Writes a crash report with a given modification time (seconds since 1970, with a fraction).
void writeReport(const QString& folder, const QString& name, const QByteArray& bytes, double mtime)
{
    const QString path = QDir(folder).filePath(name);
    testplatform::writeFile(path, bytes);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(mtime);
    times[0].tv_nsec = times[1].tv_nsec = long((mtime - double(time_t(mtime))) * 1e9 + 0.5);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST(CrashEnvelope, IsByteExactForAFixedIdentifierTimeAndDSN)
{
    const SentryDSN dsn = *SentryDSN::parse(QStringLiteral("http://0123456789abcdef0123456789abcdef:secret@o7.ingest.example.io:8443/base/42"));
    const QByteArray envelope = CrashReporter::envelope(
        "line 1\nline 2", QStringLiteral("Murnavel-1.ips"), dsn, QStringLiteral("murnavel@1.2.3"),
        QUuid(QStringLiteral("{12345678-9ABC-DEF0-1234-56789ABCDEF0}")), QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
    const QByteArray os = AppVersion::operatingSystem().toUtf8().replace("/", "\\/");
    const QByteArray expected =
        R"j({"dsn":"https:\/\/0123456789abcdef0123456789abcdef@o7.ingest.example.io:8443\/base\/42","event_id":"123456789abcdef0123456789abcdef0"})j"
        "\n"
        R"j({"type":"event"})j"
        "\n"
        R"j({"event_id":"123456789abcdef0123456789abcdef0","level":"fatal","message":{"formatted":"Murnavel crashed (Murnavel-1.ips)"},"platform":"native","release":"murnavel@1.2.3","tags":{"os":")j"
        + os + R"j("},"timestamp":1700000000.25})j"
        "\n"
        R"j({"content_type":"text\/plain","filename":"Murnavel-1.ips","length":13,"type":"attachment"})j"
        "\n"
        "line 1\nline 2\n";
    EXPECT_EQ(envelope, expected);
    // The secret is never part of what is sent; an empty report is an empty piece.
    EXPECT_FALSE(envelope.contains("secret"));
    EXPECT_TRUE(CrashReporter::envelope({}, QStringLiteral("M.ips"), dsn, {}, QUuid::createUuid(), QDateTime::currentDateTimeUtc())
                    .endsWith(R"("length":0,"type":"attachment"})" "\n\n"));
}

TEST(CrashEnvelope, AddressKeepsPortAndPrefixAndForcesHttpsExceptOnLoopback)
{
    EXPECT_EQ(SentryDSN::parse(QStringLiteral("http://k@sentry.example.org:9000/a/b/7"))->envelopeURL().toString(),
              QStringLiteral("https://sentry.example.org:9000/a/b/api/7/envelope/"));
    EXPECT_EQ(SentryDSN::parse(QStringLiteral("http://k@127.0.0.1:5000/7"))->envelopeURL().toString(),
              QStringLiteral("http://127.0.0.1:5000/api/7/envelope/"));
    EXPECT_EQ(SentryDSN::parse(QStringLiteral("https://k@o1.ingest.sentry.io/4501"))->text(),
              QStringLiteral("https://k@o1.ingest.sentry.io/4501"));
}

TEST(CrashCandidates, OnlyRegularSmallMatchingReportsNewerThanTheMark)
{
    const QString folder = testplatform::dataPath() + QStringLiteral("/reports");
    writeReport(folder, QStringLiteral("Murnavel-b.ips"), "b", 1000.5);
    writeReport(folder, QStringLiteral("Murnavel-a.ips"), "a", 1000.5);   // same time: listing order
    writeReport(folder, QStringLiteral("Murnavel-old.ips"), "o", 999.0);
    writeReport(folder, QStringLiteral("Murnavel-mark.ips"), "m", 1000.0); // equals the mark: not sent
    writeReport(folder, QStringLiteral("murnavel-lower.ips"), "x", 2000);
    writeReport(folder, QStringLiteral("Murnavel-caps.IPS"), "x", 2000);
    writeReport(folder, QStringLiteral("Murnavel-crash.crash"), "x", 2000);
    writeReport(folder, QStringLiteral("Murnavel-big.ips"), QByteArray(CrashReporter::maxReportBytes + 1, 'x'), 2000);
    writeReport(folder, QStringLiteral("Murnavel-c.ips"), "c", 1500);
    writeReport(folder, QStringLiteral("elsewhere.ips"), "secret", 3000);
    ASSERT_TRUE(QFile::link(QDir(folder).filePath(QStringLiteral("elsewhere.ips")),
                            QDir(folder).filePath(QStringLiteral("Murnavel-link.ips"))));
    QDir(folder).mkdir(QStringLiteral("Murnavel-folder.ips"));

    const QDateTime mark = QDateTime::fromMSecsSinceEpoch(1000000, Qt::UTC);
    QStringList names;
    for (const QString& path : CrashReporter::pendingReports(folder, mark, 5))
        names.append(QFileInfo(path).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Murnavel-a.ips"), QStringLiteral("Murnavel-b.ips"), QStringLiteral("Murnavel-c.ips")}));
    EXPECT_EQ(CrashReporter::pendingReports(folder, mark, 2).size(), 2);
}

TEST(CrashCandidates, PruningKeepsTheFiveNewestOfTheLastSevenDays)
{
    const QString folder = testplatform::dataPath() + QStringLiteral("/reports");
    const double now = 1'000'000;
    const double week = 7 * 24 * 3600;
    writeReport(folder, QStringLiteral("Murnavel-older.ips"), "x", now - week - 1);
    writeReport(folder, QStringLiteral("Murnavel-week.ips"), "x", now - week);   // exactly seven days: kept by age
    for (int i = 1; i <= 5; ++i)
        writeReport(folder, QStringLiteral("Murnavel-%1.ips").arg(i), "x", now - 100 + i);
    // Not reports: never touched.
    writeReport(folder, QStringLiteral("murnavel-lower.ips"), "x", 1);
    writeReport(folder, QStringLiteral("notes.txt"), "x", 1);
    // A crash handler that died while writing leaves its unfinished file; one written in the
    // last minute may still be in the making.
    writeReport(folder, QStringLiteral(".incomplete-41"), "x", now - 61);
    writeReport(folder, QStringLiteral(".incomplete-42"), "x", now - 5);

    CrashReporter::pruneReports(folder, QDateTime::fromSecsSinceEpoch(qint64(now), Qt::UTC));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".incomplete-*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral(".incomplete-42")});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Murnavel-1.ips"), QStringLiteral("Murnavel-2.ips"), QStringLiteral("Murnavel-3.ips"),
                           QStringLiteral("Murnavel-4.ips"), QStringLiteral("Murnavel-5.ips"), QStringLiteral("murnavel-lower.ips"),
                           QStringLiteral("notes.txt")}));
    CrashReporter::pruneReports(testplatform::dataPath() + QStringLiteral("/missing"), QDateTime::currentDateTimeUtc());
}

// "Erase all data" leaves no report behind: neither kept uploads nor crash reports.
TEST(CrashCandidates, ErasingRemovesKeptUploadsAndCrashReports)
{
    const QString crashes = CrashReporter::reportsFolder();
    const QString bugs = BugReportService::shared().queue().queueDirectory();
    const QString feedback = FeedbackService::shared().queue().queueDirectory();
    writeReport(crashes, QStringLiteral("Murnavel-1-2.ips"), "typed text", 100);
    writeReport(crashes, QStringLiteral(".incomplete-2"), "typed text", 100);
    testplatform::writeFile(bugs + QStringLiteral("/100-A.json"), "{}");
    testplatform::writeFile(feedback + QStringLiteral("/100-B.json"), "{}");

    eraseStoredReports();
    EXPECT_EQ(QDir(crashes).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(QDir(crashes).exists());   // a later crash still has its folder
    EXPECT_FALSE(QDir(bugs).exists());
    EXPECT_FALSE(QDir(feedback).exists());
}

TEST(CrashRetryAfter, ReadsSecondsDatesAndRateLimitHeaders)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_EQ(CrashReporter::retryAfterSeconds("120", {}, now), 120);
    EXPECT_EQ(CrashReporter::retryAfterSeconds(now.addSecs(300).toString(Qt::RFC2822Date).toLatin1(), {}, now), 300);
    EXPECT_EQ(CrashReporter::retryAfterSeconds("5", "60:error:organization, 2400:attachment:key", now), 2400);
    EXPECT_EQ(CrashReporter::retryAfterSeconds({}, {}, now), 60);
    // A wait too long for a date (or for 64 bits) is the longest, not none.
    const qint64 longest = CrashReporter::retryAfterSeconds("92233720368547758070", {}, now);
    EXPECT_GE(longest, qint64(365) * 86'400);
    EXPECT_TRUE(now.addSecs(longest).isValid());
    EXPECT_EQ(CrashReporter::retryAfterSeconds("9223372036854775807", {}, now), longest);
    EXPECT_EQ(CrashReporter::retryAfterSeconds({}, "92233720368547758070:error:organization", now), longest);
}

class CrashPassTest : public testing::Test
{
protected:
    CrashPassTest()
    {
        nam.setProxy(QNetworkProxy::NoProxy);
        QUrl base = server.baseURL();
        testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"),
                                        QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/9").arg(base.port()));
        testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(10'000, Qt::UTC));
    }
    void report(const QString& name, double mtime) { writeReport(folder, name, name.toUtf8(), mtime); }
    void pass(bool on = true)
    {
        settle(CrashReporter::uploadPendingIfEnabled([&] { return on && enabled; }, testplatform::defaults(), &nam));
    }
    [[nodiscard]] double mark() const { return testplatform::defaults().doubleReading(QStringLiteral("murnavel.crashReports.sentThrough")); }
    [[nodiscard]] QStringList sentNames(int from = 0) const
    {
        QStringList names;
        for (qsizetype i = from; i < server.requests().size(); ++i) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"filename\":\"([^\"]+)\""))
                                                  .match(QString::fromUtf8(server.requests()[i].body));
            names.append(m.captured(1));
        }
        return names;
    }

    LoopbackServer server;
    QNetworkAccessManager nam;
    QString folder = CrashReporter::reportsFolder();
    bool enabled = true;
};

TEST_F(CrashPassTest, SendsTheFiveOldestOnceWithTheServicesHeaders)
{
    for (int i = 1; i <= 7; ++i)
        report(QStringLiteral("Murnavel-%1.ips").arg(i), 100 + i + 0.5);
    server.answerAll(200, "{}");
    pass();
    EXPECT_EQ(sentNames(), (QStringList{QStringLiteral("Murnavel-1.ips"), QStringLiteral("Murnavel-2.ips"), QStringLiteral("Murnavel-3.ips"),
                                        QStringLiteral("Murnavel-4.ips"), QStringLiteral("Murnavel-5.ips")}));
    EXPECT_DOUBLE_EQ(mark(), 105.5);
    // What was sent is not kept.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("Murnavel-6.ips"), QStringLiteral("Murnavel-7.ips")}));
    const HttpRequest& first = server.requests()[0];
    EXPECT_EQ(first.path(), u"/api/9/envelope/");
    EXPECT_EQ(first.header("content-type"), "application/x-sentry-envelope");
    EXPECT_EQ(first.header("x-sentry-auth"), "Sentry sentry_version=7, sentry_key=0123456789abcdef0123456789abcdef, sentry_client=murnavel/"
                                                 + AppVersion::shortVersion().toUtf8());
    EXPECT_FALSE(first.hasHeader("authorization"));
    EXPECT_FALSE(first.hasHeader("x-murnavel-install"));
    // Each request draws its own event identifier; the next launch sends the other two only.
    pass();
    EXPECT_EQ(sentNames(5), (QStringList{QStringLiteral("Murnavel-6.ips"), QStringLiteral("Murnavel-7.ips")}));
    EXPECT_NE(server.requests()[0].body.left(120), server.requests()[5].body.left(120));
    pass();
    EXPECT_EQ(server.count(), 7);
}

TEST_F(CrashPassTest, FailuresEndThePassAndRefusalsMoveOn)
{
    for (int i = 1; i <= 3; ++i)
        report(QStringLiteral("Murnavel-%1.ips").arg(i), 100 + i);
    QList<int> answers{200, 500};
    int n = 0;
    server.setHandler([&](const HttpRequest&) -> std::optional<HttpResponse> { return HttpResponse{answers.value(n++, 200), "{}"}; });
    pass();
    EXPECT_EQ(server.count(), 2);
    EXPECT_DOUBLE_EQ(mark(), 101);   // the failed one comes again
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("Murnavel-2.ips"), QStringLiteral("Murnavel-3.ips")}));

    // Refused for good (400): never offered again, and the pass goes on.
    answers = {400, 200};
    n = 0;
    pass();
    EXPECT_EQ(sentNames(2), (QStringList{QStringLiteral("Murnavel-2.ips"), QStringLiteral("Murnavel-3.ips")}));
    EXPECT_DOUBLE_EQ(mark(), 103);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST_F(CrashPassTest, ARateLimitHoldsEverythingUntilItsTime)
{
    report(QStringLiteral("Murnavel-1.ips"), 101);
    report(QStringLiteral("Murnavel-2.ips"), 102);
    server.setHandler([&](const HttpRequest&) -> std::optional<HttpResponse> { return HttpResponse{429, "{}"}; });
    pass();
    EXPECT_EQ(server.count(), 1);
    // Without a header the wait is 60 s.
    testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(10'059, Qt::UTC));
    pass();
    EXPECT_EQ(server.count(), 1);
    testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(10'060, Qt::UTC));
    server.answerAll(200, "{}");
    pass();
    EXPECT_EQ(server.count(), 3);
}

TEST_F(CrashPassTest, NothingGoesWhenOffWithoutDSNOrAfterTurningOff)
{
    report(QStringLiteral("Murnavel-1.ips"), 101);
    report(QStringLiteral("Murnavel-2.ips"), 102);
    server.setHandler([&](const HttpRequest&) -> std::optional<HttpResponse> {
        enabled = false;   // the user turns reports off while the first is on its way
        return HttpResponse{200, "{}"};
    });
    pass(false);
    EXPECT_EQ(server.count(), 0);
    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"), QString());
    pass();
    EXPECT_EQ(server.count(), 0);
    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"),
                                    QStringLiteral("http://k@127.0.0.1:%1/9").arg(server.baseURL().port()));
    pass();
    EXPECT_EQ(server.count(), 1);
}

TEST_F(CrashPassTest, TheMarkOnlyMovesForward)
{
    report(QStringLiteral("Murnavel-1.ips"), 101);
    // The user turned reports on at 200 while the pass was sending an older report.
    server.setHandler([&](const HttpRequest&) -> std::optional<HttpResponse> {
        testplatform::defaults().setValue(QStringLiteral("murnavel.crashReports.sentThrough"), 200.0);
        return HttpResponse{200, "{}"};
    });
    pass();
    EXPECT_DOUBLE_EQ(mark(), 200);
}

// The real handler in a process that really crashes leaves one complete report.
TEST(CrashHandler, ACrashingProcessLeavesOneReportNamingTheFunction)
{
    struct Row
    {
        const char* mode;
        int signal;
        const char* function;
    };
    const QString helper = QStringLiteral(MURNAVEL_CRASHHELPER_PATH);
    // The helper's own path lies under this "home", so its mapping shows as "~/...".
    const QString home = QFileInfo(helper).absolutePath().section(u'/', 0, -3);
    // A worker thread that overflows its stack is reported too.
    for (const Row& row : {Row{"segv", SIGSEGV, "murnavelHelperWritesThroughNull"}, Row{"abort", SIGABRT, "murnavelHelperAborts"},
                           Row{"overflow-thread", SIGSEGV, "murnavelHelperRecurses"}}) {
        SCOPED_TRACE(row.mode);
        const QString folder = testplatform::dataPath() + QStringLiteral("/crash-") + QString::fromLatin1(row.mode);
        QProcess process;
        process.start(helper, {folder, home, QString::fromLatin1(row.mode)});
        ASSERT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), row.signal);
        EXPECT_EQ(process.readAllStandardOutput(), "installed\n");

        const QStringList reports = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(reports.size(), 1) << reports.join(u' ').toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Murnavel-\\d+-%1\\.ips$").arg(process.processId())).match(reports[0]).hasMatch()
                    || QRegularExpression(QStringLiteral("^Murnavel-\\d+-\\d+\\.ips$")).match(reports[0]).hasMatch());
        const QString path = QDir(folder).filePath(reports[0]);
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Murnavel crash report\nVersion: 9.8.7 (321)\nOS: Test OS\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Signal: %1 (%2)").arg(row.signal).arg(row.signal == SIGSEGV ? u"SIGSEGV" : u"SIGABRT")));
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.function))) << text.toStdString();
        if (std::strcmp(row.mode, "segv") == 0) {
            EXPECT_TRUE(text.contains(QStringLiteral("Fault address: 0x0\n")));
        }
        EXPECT_TRUE(text.contains(QStringLiteral("~/") + helper.mid(home.size() + 1))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(" ") + helper));
    }
}

// A signal can stop the process inside malloc with the heap locked (a crash in the heap, or a
// kill while it allocates): the handler must still finish, name the frames and end it.
TEST(CrashHandler, ASignalWhileTheHeapIsLockedStillEndsWithAReport)
{
    // The signal lands at a random point of the allocation loop, inside the lock most times.
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        const QString folder = testplatform::dataPath() + QStringLiteral("/crash-in-malloc-%1").arg(run);
        QProcess process;
        process.start(QStringLiteral(MURNAVEL_CRASHHELPER_PATH), {folder, QDir::homePath(), QStringLiteral("segv-in-malloc")});
        ASSERT_TRUE(process.waitForFinished(15'000)) << "the handler hung";
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), SIGSEGV);
        const QStringList reports = QDir(folder).entryList({QStringLiteral("Murnavel-*.ips")}, QDir::Files);
        ASSERT_EQ(reports.size(), 1);
        QFile file(QDir(folder).filePath(reports[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("murnavelHelperAllocates"));
    }
}

// Stopped capturing, the crash goes on as it would without us and leaves nothing.
TEST(CrashHandler, NothingIsWrittenWhileNotCapturing)
{
    const QString folder = testplatform::dataPath() + QStringLiteral("/crash-off");
    QProcess process;
    process.start(QStringLiteral(MURNAVEL_CRASHHELPER_PATH), {folder, QDir::homePath(), QStringLiteral("segv-not-capturing")});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.readAllStandardOutput(), "installed\n");
    // Ended by the signal, or by whatever handled it before us (a sanitizer aborts).
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
