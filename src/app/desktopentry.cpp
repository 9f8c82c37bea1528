/*
 * Builds the text of the desktop entry and writes it to disk, together with its icon, when the
 * program runs from somewhere other than its installed path. The program's path is first quoted
 * for an Exec line, then placed in the entry's main command and in each action. Both files go
 * through one writer that leaves an up-to-date file alone and replaces an outdated one as a whole.
 */
#include "app/desktopentry.h"

#include "app/appicon.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const Log logger(u"app.desktop");
}

namespace DesktopEntry {

QString quotedExec(const QString& program)
{
    // Quoted as an Exec argument: in double quotes, with ", `, $ and \ escaped by a backslash.
    QString quoted = program;
    // The backslash must come first, or it would double the backslashes added for the other
    // characters. For example, /opt/a$b becomes /opt/a\$b here, and the string-value step below
    // turns that into "/opt/a\\$b", quotes included.
    for (const QChar special : {u'\\', u'"', u'`', u'$'})
        quoted.replace(special, QStringLiteral("\\") + special);
    quoted = u'"' + quoted + u'"';
    // A literal percent sign is doubled in an Exec line.
    quoted.replace(u'%', QStringLiteral("%%"));
    // Then written as a desktop entry's string value, whose escapes are read first: each
    // backslash doubled, and the control characters a line cannot hold escaped.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // These follow the doubling above so that their own backslash stays single; done earlier, a
    // line break would end up as two backslashes and an n.
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\t', QStringLiteral("\\t"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    return quoted;
}

QString text(const QString& program, const QString& extraArguments)
{
    const QString exec = quotedExec(program);
    // The separating space belongs to the extra arguments, so without them the line has just one
    // space before %u.
    const QString extra = extraArguments.isEmpty() ? QString() : u' ' + extraArguments;
    // Both values go in with a single arg call. Chained calls would scan the inserted path again,
    // and a path containing %2 would have the extra arguments put into it. %u is left alone
    // because a place marker needs a digit. The extra arguments reach only the main Exec line, not
    // the actions.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Murnavel\n"
                          "GenericName=On-screen keyboard\n"
                          "Comment=Type, predict and dictate into any application\n"
                          "Icon=com.murnavel.app\n"
                          "Exec=%1%2 %u\n"
                          "Terminal=false\n"
                          "Categories=Utility;Accessibility;\n"
                          "MimeType=x-scheme-handler/murnavel;\n"
                          "StartupNotify=false\n"
                          "Actions=toggle-panel;settings;quit;\n"
                          "\n"
                          "[Desktop Action toggle-panel]\n"
                          "Name=Show / Hide Panel\n"
                          "Exec=%1 --action toggle-panel\n"
                          "\n"
                          "[Desktop Action settings]\n"
                          "Name=Settings…\n"
                          "Exec=%1 --action settings\n"
                          "\n"
                          "[Desktop Action quit]\n"
                          "Name=Quit Murnavel\n"
                          "Exec=%1 --action quit\n")
        .arg(exec, extra);
}

bool writeIfChanged(const QString& path, const QString& contents)
{
    const QByteArray bytes = contents.toUtf8();
    QFile existing(path);
    // A file that is missing or can't be read falls through to the write; matching bytes count as
    // success without touching the file.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile collects the bytes in a temporary file and replaces the target only at commit, so
    // a failed open, a short write or a failed commit leaves the old contents in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logger.error(u"could not write %1: %2", {pub(path), pub(file.errorString())});
        return false;
    }
    return true;
}

void installForBuildTree()
{
#ifdef MURNAVEL_INSTALLED_PROGRAM
    const QString installed = QStringLiteral(MURNAVEL_INSTALLED_PROGRAM);
#else
    const QString installed;
#endif
    const QString program = QCoreApplication::applicationFilePath();
    // Canonical paths resolve symbolic links, so the installed program is recognised even when
    // started through a link.
    if (program.isEmpty() || QFileInfo(program).canonicalFilePath() == QFileInfo(installed).canonicalFilePath())
        return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return;
    writeIfChanged(data + QStringLiteral("/applications/") + fileName.toString(), text(program));
    // The icon the entry names, from the application's own resource.
    const QString icon = data + QStringLiteral("/icons/hicolor/scalable/apps/com.murnavel.app.svg");
    // Constructing the QFile doesn't access the resource yet; only the open below does, and by
    // then the resource has to be registered.
    QFile resource(AppIcon::resourcePath.toString());
    (void)AppIcon::icon(); // registers the resource
    if (resource.open(QIODevice::ReadOnly))
        writeIfChanged(icon, QString::fromUtf8(resource.readAll()));
}

} // namespace DesktopEntry
