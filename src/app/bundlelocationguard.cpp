/*
 * Works out whether the program runs from a temporary folder and, if so, lets the user choose what
 * to do. currentReason gathers the path and the environment and leaves the comparison to
 * unsafeLocationReason; askWithAlert shows the alert built from such a reason and turns the
 * pressed button into a Choice. Acting on that choice is up to the caller.
 */
#include "app/bundlelocationguard.h"

#include "app/appicon.h"
#include "platform/environment.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace BundleLocationGuard {

QString Reason::detail() const
{
    return QStringLiteral("Murnavel is running from a temporary folder, which the system empties. Its desktop entry, "
                          "sign-in links and Open at Login would point at a file that goes away.\n\nQuit Murnavel, "
                          "move it to a lasting place (for example ~/.local/bin), then open it from there."
                          "\n\nIt's currently running from “")
        + QDir::toNativeSeparators(folder) + QStringLiteral("”.");
}

std::optional<Reason> unsafeLocationReason(const QString& programPath, const QString& appImage, const QString& tmpDir)
{
    // The program inside an AppImage runs from a mount point, commonly under /tmp itself, so the
    // image's own path has to be the one judged.
    const QString path = appImage.isEmpty() ? programPath : appImage;
    if (path.isEmpty())
        return std::nullopt;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList temporary{QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    if (!tmpDir.isEmpty())
        temporary.append(QDir::cleanPath(tmpDir));
    for (const QString& folder : std::as_const(temporary)) {
        if (folder == u"/")
            continue;
        // The added slash keeps the match to whole folder names: "/tmp/murnavel" matches "/tmp",
        // while "/tmpfiles/murnavel" does not.
        if (clean.startsWith(folder + u'/'))
            return Reason{clean, folder};
    }
    return std::nullopt;
}

bool inBuildTree(const QString& programPath)
{
    return !programPath.isEmpty() && QFileInfo::exists(programPath + QStringLiteral(".build-tree"));
}

std::optional<Reason> currentReason()
{
    auto& environment = platform::service<Environment>();
    const QString appImage = environment.value(QStringLiteral("APPIMAGE")).value_or(QString());
    const QString program = QCoreApplication::applicationFilePath();
    // The build-tree marker counts only without an AppImage, whose location is judged in any case.
    if (appImage.isEmpty() && inBuildTree(program))
        return std::nullopt;
    return unsafeLocationReason(program, appImage, environment.value(QStringLiteral("TMPDIR")).value_or(QString()));
}

QMessageBox* makeAlert(const Reason& reason)
{
    auto* alert = new QMessageBox;
    alert->setIcon(QMessageBox::Critical);
    alert->setWindowTitle(QStringLiteral("Murnavel"));
    alert->setWindowIcon(AppIcon::icon());
    alert->setText(messageText.toString());
    alert->setInformativeText(reason.detail());
    QPushButton* quit = alert->addButton(QStringLiteral("Quit Murnavel"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quit"));
    alert->addButton(QStringLiteral("Show in Folder"), QMessageBox::ActionRole)->setObjectName(QStringLiteral("show"));
    alert->addButton(QStringLiteral("Continue Anyway"), QMessageBox::RejectRole);
    alert->setDefaultButton(quit);
    return alert;
}

Choice askWithAlert(const Reason& reason)
{
    const std::unique_ptr<QMessageBox> alert(makeAlert(reason));
    alert->exec();
    // Buttons are told apart by object name, not by label. "Continue Anyway" has none, so it ends
    // up with the same empty string as closing without a button, and both mean going on.
    const QString clicked = alert->clickedButton() ? alert->clickedButton()->objectName() : QString();
    if (clicked == u"quit")
        return Choice::quit;
    if (clicked == u"show")
        return Choice::showInFolder;
    return Choice::continueAnyway;
}

} // namespace BundleLocationGuard
