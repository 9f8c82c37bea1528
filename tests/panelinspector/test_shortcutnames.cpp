/*
 * Runs ShortcutNames against small shell scripts started as real processes, and checks the names
 * it returns, its time-out and its clean-up. A test writes a script, starts a loader on it and
 * waits in the Qt event loop for the answer. The loader's time-out follows the test clock, which
 * moves when a test advances it, while the waits themselves run in real time. The process tests
 * have the script write its own id to a file, so that they can check that it is gone.
 */
#include "panels/shortcutnames.h"
#include "platform/linux/qprocesstoolrunner.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

// Writes an executable shell script into the test's data folder.
QString script(const QString& name, const QByteArray& body)
{
    QDir().mkpath(testplatform::dataPath());
    const QString path = QDir(testplatform::dataPath()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closing writes out the buffered text, so the script is complete before anything runs it.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Starts a loader and keeps its answer. An unset names means no answer yet, which differs from an
// answer with no names. The callback captures this, so a Listing has to stay where it was built.
// The loader is declared last and so destroyed first, while names still exists.
struct Listing
{
    std::optional<QStringList> names;
    std::unique_ptr<ShortcutNames> loader;

    Listing(ToolRunner& tools, ShortcutNames::Options options)
    {
        loader = std::make_unique<ShortcutNames>(tools, std::move(options),
                                                 [this](QStringList result) { names = std::move(result); });
    }
    bool waitDone() { return QTest::qWaitFor([this] { return names.has_value(); }, 10000); }
};

} // namespace

TEST(ShortcutNamesTest, ListsTheToolsLinesSortedByCodePoint)
{
    QProcessToolRunner tools;
    const struct
    {
        const char* label;
        QByteArray output;
        QStringList expected;
    } cases[] = {
        {"empty line dropped, capitals first", "b\nA\n\nc\n", {u"A"_s, u"b"_s, u"c"_s}},
        {"lines kept untrimmed", " x\ny \n", {u" x"_s, u"y "_s}},
        {"invalid UTF-8 repaired", "caf\xc3\xa9\nbad\xff\n", {u"bad\ufffd"_s, u"caf\u00e9"_s}},
        {"nothing listed", "", {}},
    };
    // The expected order is by code point: A (65) sorts before b (98), and a leading space (32)
    // before both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray body = "printf '";
        // Every byte becomes a three-digit octal escape for printf, so newlines and invalid UTF-8
        // reach the output unchanged: A is \101 and a newline \012. The cast to uchar keeps bytes
        // above 127 positive, so 0xc3 becomes \303.
        for (char ch : c.output)
            body += QByteArray("\\") + QByteArray::number(uchar(ch), 8).rightJustified(3, '0');
        body += "'\nexit 3\n";   // the exit status is not looked at
        Listing listing(tools, {script(QStringLiteral("shortcuts"), body), 10s});
        ASSERT_TRUE(listing.waitDone());
        EXPECT_EQ(*listing.names, c.expected);
    }
}

TEST(ShortcutNamesTest, AMissingToolGivesTheEmptyList)
{
    QProcessToolRunner tools;
    // A tool that cannot be started still gives an answer, so a caller is not left waiting.
    Listing listing(tools, {QDir(testplatform::dataPath()).filePath(QStringLiteral("no-such-tool")), 10s});
    ASSERT_TRUE(listing.waitDone());
    EXPECT_TRUE(listing.names->isEmpty());
}

TEST(ShortcutNamesTest, AToolThatNeverExitsIsKilledAfterTheTimeOut)
{
    QProcessToolRunner tools;
    const QString pidFile = QDir(testplatform::dataPath()).filePath(QStringLiteral("pid"));
    // exec replaces the shell with sleep, so the id written by echo $$ is that of the sleeping
    // process. The line early is printed to show that partial output is dropped at the time-out.
    const QString tool = script(QStringLiteral("hangs"),
                                "echo early\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    Listing listing(tools, {tool, 500ms});
    // The clock must not move before the id is written, or the script could be killed too soon.
    // The shell creates the file before echo fills it, hence the check on its size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }, 10000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);

    // One millisecond short of the 500 ms limit there must be no answer, even after pending events
    // have run.
    testplatform::clock().advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listing.names.has_value());
    testplatform::clock().advance(1ms);
    // No events are processed after the last millisecond, so the answer has to arrive within
    // advance itself.
    ASSERT_TRUE(listing.names.has_value());
    EXPECT_TRUE(listing.names->isEmpty());
    // Killed, not left behind: once reaped, the id names no process.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 10000));
}

TEST(ShortcutNamesTest, DroppingTheListingKillsTheToolAndNeverAnswers)
{
    QProcessToolRunner tools;
    const QString pidFile = QDir(testplatform::dataPath()).filePath(QStringLiteral("pid"));
    const QString tool = script(QStringLiteral("hangs"), "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    bool answered = false;
    auto loader = std::make_unique<ShortcutNames>(tools, ShortcutNames::Options{tool, 10s},
                                                  [&](QStringList) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 10000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    // The test clock has not been advanced, so it is the reset and not the 10 s time-out that ends
    // the process.
    loader.reset();
    // Signal 0 delivers nothing and just tests whether the id exists. A killed child keeps its id
    // until it is reaped, so this may take a few tries.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 10000));
    EXPECT_FALSE(answered);
}
