/*
 * Checks against a real X server that clicking a key in the keyboard window leaves the input focus
 * where it was. KeyboardX11 starts a private Xvfb and runs this same test program again inside it,
 * filtered to the child test, which does the clicking. An environment variable tells the two runs
 * apart: without it the child test skips, and with it the parent test skips, so the program can't
 * start itself endlessly.
 */
#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyview.h"
#include "recordingsession.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

namespace {

const char* const childVariable = "MURNAVEL_KEYBOARD_X11_CHILD";

// Null when Qt runs on a platform other than X11.
Display* display()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The events enter at the X server, which delivers them to whatever window lies under the pointer,
// as with a real mouse. Screen -1 means the one the pointer is on, and CurrentTime, being 0, means
// no delay. Without the flush the requests could stay in Xlib's buffer.
void clickAt(Display* d, QPoint global)
{
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

} // namespace

// Runs inside a private X server (started by the test below): a text field has the focus, a
// real click on a key of the keyboard window reaches the key, and the focus stays put.
TEST(KeyboardX11Child, ClickingAKeyLeavesTheFocusAlone)
{
    if (qEnvironmentVariableIsEmpty(childVariable))
        GTEST_SKIP() << "runs only inside the X server the KeyboardX11 test starts";
    Display* d = display();
    ASSERT_NE(d, nullptr);

    QLineEdit field;
    field.setGeometry(700, 50, 300, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();

    RecordingSession session;
    KeyboardPanelHost host(session);
    host.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.panel()));

    KeyView* key = host.view()->grid()->keyView(QStringLiteral("q.q"));
    ASSERT_NE(key, nullptr);
    Window focusBefore = 0;
    int revert = 0;
    // Read after the panel is shown, so a panel that took the focus on opening would pass the
    // before-and-after comparison; the check against its window id covers that case.
    XGetInputFocus(d, &focusBefore, &revert);

    clickAt(d, key->mapToGlobal(key->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(session.calls.contains(QStringLiteral("tap:q.q")), 5000);
    QTest::qWait(50); // let any focus change the click might cause arrive
    Window focusAfter = 0;
    XGetInputFocus(d, &focusAfter, &revert);
    EXPECT_EQ(focusAfter, focusBefore);
    EXPECT_NE(focusAfter, static_cast<Window>(host.panel()->winId()));
    EXPECT_TRUE(field.hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &field);
}

TEST(KeyboardX11, KeyWindowNeverTakesFocus)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    if (!qEnvironmentVariableIsEmpty(childVariable))
        GTEST_SKIP() << "already inside the private X server";

    // With -displayfd, Xvfb picks a free display itself and writes its number and a newline to the
    // pipe once it is ready, so no number has to be guessed.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QProcess server;
    server.setProgram(xvfb);
    server.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    // Runs in the server's process before Xvfb starts and closes the read end there, which only
    // the parent uses.
    server.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    server.start();
    ::close(fds[1]);
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    char c = 0;
    // Ends at the newline, or at end of file if the server exits early. The latter works only
    // because the parent has closed its own write end; otherwise read() would block forever.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    ASSERT_FALSE(number.isEmpty()) << "Xvfb gave no display number";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
    // Forces the X11 plugin, whatever platform the parent run uses.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KeyboardX11Child.ClickingAKeyLeavesTheFocusAlone")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(5000);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, so the summary line is needed to show that the child test
    // really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
