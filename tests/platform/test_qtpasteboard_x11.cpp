#include "platform/linux/qtpasteboard.h"
#include "x11clipboardowner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs this test again in a child process on the X11 platform of a private Xvfb server.
void runOnPrivateXServer(const QString& filter)
{
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    QProcess server;
    // -displayfd 1: the server writes its display number to its standard output when ready.
    server.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"640x480x24"_s, u"-nolisten"_s, u"tcp"_s});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display number";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(number.trimmed()));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_s + filter});
    const bool finished = child.waitForFinished(30000);
    const QByteArray output = child.readAll();
    if (!finished)
        child.kill();
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace

// On a real X server, another client's copy moves the change count, and so does our own write.
TEST(QtPasteboardX11, CountsAnotherClientsCopy)
{
    if (QGuiApplication::platformName() != u"xcb"_s) {
        runOnPrivateXServer(u"QtPasteboardX11.CountsAnotherClientsCopy"_s);
        return;
    }

    QtPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    pasteboard.writeItems({PasteboardItem::fromText(u"ours"_s)});
    EXPECT_GT(pasteboard.changeCount(), start);
    EXPECT_EQ(pasteboard.string(), u"ours"_s);

    const auto other = X11ClipboardOwner::connect();
    ASSERT_TRUE(other);
    QCoreApplication::processEvents();
    const qint64 beforeCopy = pasteboard.changeCount();
    // Qt takes a selection change for its own unless its time stamp is later than that of its
    // own write, and the server's clock counts milliseconds: a copy in the same millisecond as
    // our write goes unseen. Another copy a moment later is the user copying again.
    bool counted = false;
    for (int attempt = 0; attempt < 5 && !counted; ++attempt) {
        other->takeClipboard();
        counted = QTest::qWaitFor([&] { return pasteboard.changeCount() > beforeCopy; }, 1000);
    }
    EXPECT_TRUE(counted);
}
