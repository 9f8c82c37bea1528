#include "app/processlifetime.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

namespace ProcessLifetime {

namespace {

std::function<void()>* g_abruptSave = nullptr;

int exitWithoutX(Display*)
{
    std::_Exit(1);
}

void onExit()
{
    if (!g_abruptSave)
        return;
    auto save = std::move(*g_abruptSave);
    delete g_abruptSave;
    g_abruptSave = nullptr;
    // The X connection is gone: any Xlib call made while saving must end the process rather
    // than call exit() a second time.
    XSetIOErrorHandler(exitWithoutX);
    save();
    finish(1);
}

// Whether Qt is to open an X11 display: unless another platform is chosen by name (the
// offscreen one, say), the keyboard needs X11 to type and click, also in a Wayland session.
bool usesX11()
{
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    return platformName.isEmpty() || platformName.startsWith("xcb") || platformName.startsWith("wayland");
}

} // namespace

std::optional<int> checkDisplay()
{
    if (!usesX11())
        return std::nullopt;
    const QByteArray name = qgetenv("DISPLAY");
    if (!name.isEmpty()) {
        if (Display* display = XOpenDisplay(name.constData())) {
            XCloseDisplay(display);
            return std::nullopt;
        }
        std::fprintf(stderr,
                     "murnavel: cannot open the display \"%s\" (DISPLAY): no X server answers there, or it\n"
                     "refuses this user. Start Murnavel inside your desktop session, or check DISPLAY and\n"
                     "XAUTHORITY.\n",
                     name.constData());
        return 2;
    }
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty()) {
        // Qt's Wayland platform would abort here, and types into nothing: XTest needs X11.
        std::fputs("murnavel: this session has only Wayland (WAYLAND_DISPLAY is set, DISPLAY is not).\n"
                   "Murnavel types and clicks through X11 and needs an X11 display: choose an X11 (Xorg)\n"
                   "session at login, or start Murnavel where Xwayland provides DISPLAY.\n",
                   stderr);
        return 2;
    }
    std::fputs("murnavel: no display found (DISPLAY is not set).\n"
               "Murnavel is a desktop application and needs an X11 session. On a machine without\n"
               "one, run it under a virtual display:\n"
               "    xvfb-run -a -s \"-screen 0 1280x800x24\" murnavel\n",
               stderr);
    return 2;
}

void saveOnAbruptExit(std::function<void()> save)
{
    static const bool registered = std::atexit(onExit) == 0;
    (void)registered;
    delete g_abruptSave;
    g_abruptSave = new std::function<void()>(std::move(save));
}

void cancelAbruptExit()
{
    delete g_abruptSave;
    g_abruptSave = nullptr;
}

void finish(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace ProcessLifetime
