/*
 * Runs shortcuts through ShortcutRunner and checks which messages reach the user and how the tool
 * is started and stopped. Some tests start real shell scripts through QProcessToolRunner, which
 * end in their own time and are waited for. Others use FakeToolRunner, which records the starts
 * and lets the test end a run by hand. The watchdog follows the test clock, so its limits pass
 * without real waiting.
 */
#include "panels/shortcutrunner.h"
#include "panelstest.h"
#include "support/fakes/platform/faketoolrunner.h"
#include "platform/linux/qprocesstoolrunner.h"
#include "support/processhelper.h"

#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace {

struct ShortcutTest : ::testing::Test
{
    QStringList messages;
    // Handed to the runners as their way to report; what they say piles up in messages, so a test
    // that makes several checks clears the list in between.
    std::function<void(const QString&)> report = [this](const QString& m) { messages << m; };

    // An executable shell script standing in for the shortcuts tool.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = testplatform::dataPath() + u'/' + name;
        testplatform::writeFile(path, "#!/bin/sh\n" + body);
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

} // namespace

TEST_F(ShortcutTest, ExitStatusDecidesTheMessage)
{
    QProcessToolRunner tools;
    struct Case
    {
        const char* name;
        QByteArray body;
        QStringList messages;
    };
    // In the last script $$ is the shell's own process id, so the run ends by a signal and has no
    // normal exit status.
    const QList<Case> cases{
        {"exit 0 is silent", "exit 0\n", {}},
        {"exit 1", "exit 1\n", {ShortcutRunner::didNotRunMessage(u"Tea"_s)}},
        {"killed by a signal", "kill -KILL $$\n", {ShortcutRunner::didNotRunMessage(u"Tea"_s)}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The counter gives each case its own script file: tool1, tool2, tool3.
        ShortcutRunner runner(tools, report, {script(u"tool%1"_s.arg(++n), c.body)});
        runner.run(u"Tea"_s);
        ASSERT_TRUE(testprocess::waitUntil([&] { return runner.runningCount() == 0; }));
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(ShortcutTest, NameIsOneUnchangedArgument)
{
    QProcessToolRunner tools;
    const QString out = testplatform::dataPath() + u"/args"_s;
    // The script writes down its argument count and first two arguments, separated by bars. A name
    // split into words would raise the count above 2.
    ShortcutRunner runner(tools, report,
                          {script(u"tool"_s, "printf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > '" + out.toUtf8() + "'\n")});
    // Quotes, a variable and a semicolon would all be altered or acted on if the name passed
    // through a shell on its way to the tool.
    const QString name = u"Say \"hi\" to 'Bob' $HOME; ls"_s;
    runner.run(name);
    ASSERT_TRUE(testprocess::waitUntil([&] { return runner.runningCount() == 0; }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), u"2|run|"_s + name);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ShortcutTest, MissingToolAndOptionLikeNamesDoNotRun)
{
    QProcessToolRunner tools;
    ShortcutRunner missing(tools, report, {u"/nonexistent/shortcuts"_s});
    missing.run(u"Tea"_s);
    EXPECT_EQ(messages, QStringList{ShortcutRunner::didNotRunMessage(u"Tea"_s)});

    FakeToolRunner fake;
    ShortcutRunner runner(fake, report);
    messages.clear();
    // A name that starts with a dash could be taken for an option by the tool, so it is refused
    // before anything starts, with the same message as a failed run.
    runner.run(u"--help"_s);
    EXPECT_TRUE(fake.started.isEmpty());
    EXPECT_EQ(messages, QStringList{ShortcutRunner::didNotRunMessage(u"--help"_s)});
    runner.run(u"Tea"_s);
    ASSERT_EQ(fake.started.size(), 1);
    EXPECT_EQ(fake.started[0]->program, u"/usr/bin/shortcuts"_s);
    EXPECT_EQ(fake.started[0]->arguments, (QStringList{u"run"_s, u"Tea"_s}));
}

TEST_F(ShortcutTest, WatchdogStopsALongRunAndKillsOneThatIgnoresTheRequest)
{
    FakeToolRunner fake;
    ShortcutRunner runner(fake, report);
    runner.run(u"Quick"_s);
    runner.run(u"Long"_s);
    // Ending the first run before the clock moves shows that a finished run draws no message when
    // the limit passes.
    fake.started[0]->end({true, 0});
    testplatform::clock().advance(119s);
    EXPECT_EQ(fake.started[1]->terminateCount, 0);
    // The default limit is 120 s: nothing happens at 119 s, and one more second brings the request
    // to terminate.
    testplatform::clock().advance(1s);
    EXPECT_EQ(fake.started[1]->terminateCount, 1);
    EXPECT_EQ(messages, QStringList{ShortcutRunner::stoppedMessage(u"Long"_s)}) << "whatever the exit status";

    // A real script that ignores SIGTERM, under a short watchdog on the test clock.
    QProcessToolRunner tools;
    const QString ready = testplatform::dataPath() + u"/ready"_s;
    ShortcutRunner stubborn(tools, report,
                            {script(u"stubborn"_s, "trap '' TERM\ntouch '" + ready.toUtf8() +
                                                       "'\nwhile :; do sleep 0.05; done\n"),
                             10s, 5s});
    messages.clear();
    stubborn.run(u"Stubborn"_s);
    // The script makes this file after its trap is set. Moving the clock sooner could let SIGTERM
    // end the shell before it ignores the signal.
    ASSERT_TRUE(testprocess::waitUntil([&] { return QFile::exists(ready); }));
    testplatform::clock().advance(10s);
    EXPECT_EQ(stubborn.runningCount(), 1);
    // At 10 s the script ignored the request; after 5 s more it is killed, which no trap can
    // catch. The process is real, so its end still has to be awaited, and the whole stop yields a
    // single message.
    testplatform::clock().advance(5s);
    ASSERT_TRUE(testprocess::waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{ShortcutRunner::stoppedMessage(u"Stubborn"_s)});
}
