// The paste chord on a private X server, as a window in another process receives it: Control-V
// in an ordinary application, Control-Shift-V in one whose WM_CLASS is a terminal's.

#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "platform/linux/x11workspace.h"
#include "platform/linux/xtesteventposter.h"
#include "platform/service.h"
#include "support/processhelper.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace testprocess;

// Each row starts a helper window with its own WM_CLASS, lets the reader send the chord through
// the real X11 classes and compares what the window reports back. Without Xvfb the test is
// skipped, not failed.
TEST(TerminalPasteX11, TerminalsReceiveControlShiftV)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    Helper xvfb(QProcessEnvironment::systemEnvironment());
    const auto display = startXvfb(xvfb);
    ASSERT_TRUE(display) << "Xvfb reported no display";
    // Has to come before the environment is copied and before the X11 classes are created, so that
    // the target and this process meet on the private display.
    qputenv("DISPLAY", display->toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The target needs a real X window, whichever platform plugin the test itself runs with.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    const struct { const char* className; const char* instance; const char* chord; } rows[] = {
        {"XTerm", "xterm", "Ctrl+Shift+V"},
        {"Gnome-terminal", "gnome-terminal-server", "Ctrl+Shift+V"},
        {"Gedit", "gedit", "Ctrl+V"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.className);
        Helper target(environment);
        ASSERT_TRUE(target.start(QStringLiteral(MURNAVEL_CHORDTARGET_PATH),
                                 {QString::fromLatin1(row.className), QStringLiteral("-name"), QString::fromLatin1(row.instance)}));
        // Key events go to the window with the focus, so a chord sent before this line would miss
        // the target.
        ASSERT_TRUE(target.waitForLine("READY")) << "the target window never took the keyboard focus";

        auto workspace = std::make_shared<X11Workspace>();
        auto poster = std::make_shared<XTestEventPoster>();
        ASSERT_TRUE(poster->isAvailable());
        // Only accessibility is faked; finding the front window and posting the keys are the parts
        // under test.
        platform::install<Accessibility>(std::make_shared<FakeDesktop>(100));
        platform::install<Workspace>(workspace);
        platform::install<KeyEventPoster>(poster);
        // The workspace may learn of the new window a little later, and the next line needs a
        // value to look into.
        ASSERT_TRUE(waitUntil([&] { return workspace->frontmostApplication().has_value(); }));
        EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier, QString::fromLatin1(row.className));
        {
            FocusedAppReader reader;
            reader.synthesizeCommandV(target.processID());
        }
        const auto chord = target.waitForLine("CHORD:");
        EXPECT_EQ(chord.value_or("<none>"), QByteArray(row.chord));

        // Takes the services out in reverse order, so that the next row starts afresh and none of
        // them stays behind for other tests.
        platform::install<KeyEventPoster>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<Accessibility>(nullptr);
    }
}
