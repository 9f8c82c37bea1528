#pragma once

#include <QString>

// The desktop entry "com.murnavel.app.desktop": how the desktop starts Murnavel, routes
// "murnavel:" links to it (`Exec=… %u`, `MimeType=x-scheme-handler/murnavel;`) and offers the
// actions "Show / Hide Panel", "Settings…" and "Quit Murnavel". CMake installs one for the
// installed program; a run from the build tree writes its own under $XDG_DATA_HOME/applications,
// and Open at Login writes the autostart copy (LoginItem).
namespace DesktopEntry {

inline constexpr QStringView fileName = u"com.murnavel.app.desktop";

// The entry's text for `program`; `extraArguments` go before %u (the autostart entry's
// `--login-item`).
[[nodiscard]] QString text(const QString& program, const QString& extraArguments = {});
// The program's path quoted for an Exec line.
[[nodiscard]] QString quotedExec(const QString& program);
// Writes `contents` to `path` atomically unless it already holds exactly that; false on failure.
bool writeIfChanged(const QString& path, const QString& contents);
// For a run from the build tree: writes the user's entry (and the icon) so that links and the
// desktop's actions reach this program. Does nothing for the installed program.
void installForBuildTree();

} // namespace DesktopEntry
