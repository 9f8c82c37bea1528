#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMessageBox;

// Spots a launch from a temporary folder (/tmp, /var/tmp, $TMPDIR; for an AppImage the image
// itself, $APPIMAGE): the desktop entry, the URL handler and Open at Login would point at a file
// that goes away. Accessibility works from anywhere and a read-only location (an AppImage, /usr)
// is normal, so nothing else counts. The user may quit, quit after seeing the file in its
// folder, or go on.
namespace BundleLocationGuard {

struct Reason
{
    QString path;     // the program (or the AppImage) that runs
    QString folder;   // the temporary folder it lies in
    [[nodiscard]] QString detail() const;
    friend bool operator==(const Reason&, const Reason&) = default;
};

enum class Choice { quit, showInFolder, continueAnyway };

inline constexpr QStringView messageText = u"Move Murnavel out of the temporary folder";

// `programPath` is the running program, `appImage` the value of $APPIMAGE and `tmpDir` that of
// $TMPDIR (each empty when unset).
[[nodiscard]] std::optional<Reason> unsafeLocationReason(const QString& programPath, const QString& appImage,
                                                         const QString& tmpDir);
// Whether `programPath` is a program in its build tree, which carries "<program>.build-tree"
// beside it (no install copies that): a developer's or a test's run, from wherever the
// checkout sits.
[[nodiscard]] bool inBuildTree(const QString& programPath);
// The reason for this process, from its program path and environment; none for a program
// in its build tree.
[[nodiscard]] std::optional<Reason> currentReason();

// The critical alert with "Quit Murnavel", "Show in Folder" and "Continue Anyway", run modally.
[[nodiscard]] Choice askWithAlert(const Reason& reason);
// The alert itself, not yet shown (the caller owns it).
[[nodiscard]] QMessageBox* makeAlert(const Reason& reason);

} // namespace BundleLocationGuard
