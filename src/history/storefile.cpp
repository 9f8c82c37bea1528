#include "history/storefile.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/setasidecopies.h"
#include "settings/appdatadirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const Log fileLog(u"history.file");
}

StoreFile::StoreFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString StoreFile::path() const
{
    return AppDataDirectory::filePath(m_fileName);
}

std::optional<QByteArray> StoreFile::read() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void StoreFile::markUndecodable()
{
    m_undecodable = QFileInfo(path()).size() > 0;
}

bool StoreFile::setAsideUndecodable()
{
    const QString current = path();
    if (!QFileInfo::exists(current)) {
        m_undecodable = false;
        return true;
    }
    const QString target = SetAsideCopies::freshPath(current, platform::service<Clock>().now());
    if (!QFile::rename(current, target)) {
        fileLog.error(u"could not set aside unreadable %1", {pub(m_fileName)});
        return false;
    }
    fileLog.notice(u"set aside unreadable %1 as %2", {pub(m_fileName), pub(QFileInfo(target).fileName())});
    m_undecodable = false;
    return true;
}

bool StoreFile::write(const QByteArray& contents)
{
    if (m_undecodable && !setAsideUndecodable())
        return false;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        fileLog.error(u"could not write %1", {pub(m_fileName)});
        return false;
    }
    return true;
}

void StoreFile::remove()
{
    QFile::remove(path());
    m_undecodable = false;
}

void StoreFile::removeSetAsideCopies()
{
    SetAsideCopies::removeAll(path());
}
