// A process that really crashed leaves a report; the next murnavel launch sends it once.

#include "reports/crashreporter.h"
#include "support/atspidesktoptest.h"
#include "support/loopbackserver.h"
#include "support/processhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

// Crashes real processes and checks what becomes of the reports they leave. Each test writes the
// defaults file first, launches the program against two loopback servers, and judges it from
// outside: by the requests that reach m_sentry, the files in the reports folder and the mark in
// the defaults file. The launches of one test share m_home, so the next launch finds what the last
// one recorded. One process must have ended before the next launch(), as both run in m_murnavel.
class CrashReportEndToEnd : public AtspiDesktopTest
{
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test before quit(), so the program may still be running here;
        // it has to end before the base class tears down.
        if (m_murnavel.state() != QProcess::NotRunning) {
            m_murnavel.kill();
            m_murnavel.waitForFinished(3000);
        }
        AtspiDesktopTest::TearDown();
    }

    [[nodiscard]] QString reportsFolder() const { return m_home.filePath(QStringLiteral("murnavel/DiagnosticReports")); }

    void crashHelper()
    {
        QProcess helper;
        helper.start(QStringLiteral(MURNAVEL_CRASHHELPER_PATH), {reportsFolder(), m_home.path(), QStringLiteral("segv")});
        // This is true for a crashed process as well, so the exit status is checked separately: a
        // helper that returned normally fails there.
        ASSERT_TRUE(helper.waitForFinished(30'000));
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
    }

    void launch()
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("MURNAVEL_DEFAULTS_FILE"), m_home.filePath(QStringLiteral("defaults.json")));
        environment.insert(QStringLiteral("MURNAVEL_DATA_DIR"), m_home.filePath(QStringLiteral("murnavel")));
        environment.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        // The 5 is the project number and comes back in the request path, /api/5/envelope/, which
        // the test checks.
        environment.insert(QStringLiteral("MURNAVEL_SENTRY_DSN"),
                           QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/5").arg(m_sentry.baseURL().port()));
        m_murnavel.setProcessEnvironment(environment);
        m_murnavel.setProcessChannelMode(QProcess::MergedChannels);
        m_murnavel.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
        ASSERT_TRUE(m_murnavel.waitForStarted(10'000));
    }

    void quit()
    {
        m_murnavel.terminate();
        ASSERT_TRUE(testprocess::waitUntil([&] { return m_murnavel.state() == QProcess::NotRunning; }, 20s));
    }

    // The launch marks a report sent once the server's answer is in; a launch ended before
    // that offers the report again, so the test waits for the mark before it quits.
    [[nodiscard]] bool markedSentThrough(double earliest) const
    {
        QFile file(m_home.filePath(QStringLiteral("defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // A missing key or a file that does not parse yields empty objects down the chain, so
        // isDouble() is false and the caller keeps polling.
        const QJsonObject values = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject();
        const QJsonValue mark = values.value(CrashReporter::sentThroughKey.toString()).toObject().value(QStringLiteral("value"));
        return mark.isDouble() && mark.toDouble() >= earliest;
    }

    [[nodiscard]] QStringList sentFiles() const
    {
        QStringList names;
        // Adds one entry per request, in order of arrival. A request that names no file adds an
        // empty string, so it still shows up in a comparison.
        for (const HttpRequest& request : m_sentry.requests())
            names << QRegularExpression(QStringLiteral("\"filename\":\"([^\"]+)\"")).match(QString::fromUtf8(request.body)).captured(1);
        return names;
    }

    [[nodiscard]] QStringList reports() const
    {
        return QDir(reportsFolder()).entryList({QStringLiteral("Murnavel-*.ips")}, QDir::Files);
    }

    // Replaces the whole file, including any sent mark in it. The first test therefore calls this
    // once only, so that the mark of its first launch is still there for the second.
    void allowCrashReports(bool allowed)
    {
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
        defaults.write(QJsonDocument(QJsonObject{
            {QStringLiteral("version"), 1},
            {QStringLiteral("values"), QJsonObject{{QStringLiteral("sendCrashReports"),
                                                    QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")},
                                                                {QStringLiteral("value"), allowed}}}}}}).toJson());
    }

    // Members are destroyed in reverse order: the process goes first, then the servers it talks
    // to, then its folder.
    QTemporaryDir m_home;
    LoopbackServer m_proxy;
    LoopbackServer m_sentry;
    QProcess m_murnavel;
};

TEST_F(CrashReportEndToEnd, TheNextLaunchSendsANewCrashReportOnce)
{
    ASSERT_TRUE(m_home.isValid());
    m_proxy.answerAll(200, "{}");
    m_sentry.answerAll(200, "{}");
    allowCrashReports(true);

    crashHelper();
    const QStringList first = reports();
    ASSERT_EQ(first.size(), 1);
    // Milliseconds to seconds with a fraction: 1700000000123 becomes 1700000000.123. The wait for
    // the mark allows one millisecond less, 1700000000.122, to absorb rounding.
    const double firstTime =
        double(QFileInfo(QDir(reportsFolder()).filePath(first[0])).lastModified().toMSecsSinceEpoch()) / 1000.0;
    launch();
    ASSERT_TRUE(testprocess::waitUntil([&] { return m_sentry.count() == 1; }, 30s)) << m_murnavel.readAll().toStdString();
    EXPECT_EQ(sentFiles(), first);
    EXPECT_TRUE(m_sentry.requests()[0].body.contains("murnavelHelperWritesThroughNull"));
    EXPECT_EQ(m_sentry.requests()[0].path(), u"/api/5/envelope/");
    ASSERT_TRUE(testprocess::waitUntil([&] { return markedSentThrough(firstTime - 0.001); }, 30s));
    // Once sent, the report is not kept.
    ASSERT_TRUE(testprocess::waitUntil([&] { return reports().isEmpty(); }, 30s)) << reports().join(u' ').toStdString();
    quit();

    // A later crash: the next launch sends only that one, the first never again.
    crashHelper();
    const QStringList second = reports();
    ASSERT_EQ(second.size(), 1);
    launch();
    // With >=, a surplus request does not stall the wait; the exact list comparison below then
    // reports it.
    ASSERT_TRUE(testprocess::waitUntil([&] { return m_sentry.count() >= 2; }, 30s));
    EXPECT_EQ(sentFiles(), first + second);
    quit();
}

// murnavel itself leaves a report of its crash only while the user allows crash reports.
TEST_F(CrashReportEndToEnd, MurnavelCapturesItsCrashOnlyWhileReportsAreOn)
{
    ASSERT_TRUE(m_home.isValid());
    m_proxy.answerAll(200, "{}");
    m_sentry.answerAll(500, "{}");   // nothing sent is ever deleted here
    // The order matters: the report of the allowed round stays in the folder, and would be counted
    // if the other round came after it.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        allowCrashReports(allowed);
        launch();
        QByteArray output;
        ASSERT_TRUE(testprocess::waitUntil([&] {
            // readAll() drains the process, so the pieces are collected; the awaited words may
            // arrive split over two reads.
            output += m_murnavel.readAll();
            return output.contains("Murnavel started");
        }, 30s)) << output.toStdString();
        ::kill(pid_t(m_murnavel.processId()), SIGSEGV);
        ASSERT_TRUE(testprocess::waitUntil([&] { return m_murnavel.state() == QProcess::NotRunning; }, 30s));
        // Holds in both rounds: even when a report is written, the signal must still end the
        // process as a crash.
        EXPECT_EQ(m_murnavel.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(reports().size(), allowed ? 1 : 0) << reports().join(u' ').toStdString();
    }
}

} // namespace
