/*
 * Keeps Open at Login as a file in the user's autostart directory: the state is read from that
 * file each time, never cached.
 */
#include "app/loginitem.h"

#include "app/desktopentry.h"
#include "app/launchcontext.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

LoginItem::LoginItem(QString program)
    : m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
}

QString LoginItem::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + DesktopEntry::fileName.toString();
}

bool LoginItem::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A user who switched the entry off in the desktop's own settings sets Hidden=true.
    const QByteArray contents = file.readAll();
    // The leading newline ties each match to the start of a line, so a commented "#Hidden=true"
    // does not count as switched off.
    return !contents.contains("\nHidden=true") && !contents.contains("\nX-GNOME-Autostart-enabled=false");
}

bool LoginItem::setEnabled(bool enabled)
{
    const QString path = entryPath();
    // Switching off an entry that does not exist counts as success.
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    return DesktopEntry::writeIfChanged(path, DesktopEntry::text(m_program, LaunchContext::loginItemOption.toString()));
}
