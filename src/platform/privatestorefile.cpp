/*
 * Loads and saves one store file while keeping two flags between calls: the file could not be
 * read, or it was read but not decoded. read() sets the first, and the store sets the second
 * through markUndecodable() after its decode fails. write() looks at both before it touches the
 * disk, and moves the old file away through setAsideOld() when there is something to keep.
 */
#include "platform/privatestorefile.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/privatefiles.h"
#include "platform/service.h"
#include "platform/setasidecopies.h"

#include <QFile>
#include <QFileInfo>

namespace {
const Log fileLog(u"storage");
}

PrivateStoreFile::PrivateStoreFile(std::function<QString()> path, QString description)
    : m_path(std::move(path)), m_description(std::move(description))
{
}

std::optional<QByteArray> PrivateStoreFile::read()
{
    PrivateFiles::ReadResult result = PrivateFiles::read(path());
    m_unreadable = result.status == PrivateFiles::ReadStatus::unreadable;
    if (m_unreadable) {
        fileLog.error(u"%1; it is left as it is and nothing is saved over it", {pub(result.error)});
        return std::nullopt;
    }
    if (result.status == PrivateFiles::ReadStatus::missing)
        return std::nullopt;
    return std::move(result.bytes);
}

void PrivateStoreFile::markUndecodable()
{
    const QString current = path();
    // size() is 0 for a missing file as well as an empty one, so neither leaves a set-aside
    // pending.
    m_undecodable = QFileInfo(current).size() > 0;
    if (!m_undecodable)
        return;
    m_undecodableSince = platform::service<Clock>().now();
    fileLog.error(u"the %1 at %2 could not be decoded; the store starts empty and the file is kept as %3 when it "
                  u"next saves",
                  {pub(m_description), pub(current), pub(SetAsideCopies::freshPath(current, m_undecodableSince))});
}

bool PrivateStoreFile::setAsideOld()
{
    const QString current = path();
    // No time is recorded when write() itself found the file readable again; the copy is then
    // named for the present moment.
    const QString target = SetAsideCopies::moveAside(
        current, m_undecodableSince.isValid() ? m_undecodableSince : platform::service<Clock>().now());
    // An empty target means either that there was nothing to move or that the move failed. Only a
    // file still in place is a failure; one that has vanished lets the save go ahead.
    if (target.isEmpty() && QFileInfo::exists(current)) {
        fileLog.error(u"could not set aside the %1 %2; not saving over it", {pub(m_description), pub(current)});
        return false;
    }
    if (!target.isEmpty())
        fileLog.notice(u"kept the earlier %1 as %2", {pub(m_description), pub(target)});
    // Cleared only after success, so a failed move is tried again by the next write.
    m_undecodable = false;
    m_undecodableSince = {};
    return true;
}

bool PrivateStoreFile::write(const QByteArray& contents)
{
    if (m_unreadable) {
        // Saving may go ahead only once the file reads again; what it holds is then kept.
        const PrivateFiles::ReadResult again = PrivateFiles::read(path());
        if (again.status == PrivateFiles::ReadStatus::unreadable) {
            fileLog.error(u"not saving the %1: %2", {pub(m_description), pub(again.error)});
            return false;
        }
        m_unreadable = false;
        // The store never loaded these contents, so they are set aside even if they would decode.
        // A file that has gone missing leaves nothing to keep.
        m_undecodable = again.status == PrivateFiles::ReadStatus::ok;
    }
    if (m_undecodable && !setAsideOld())
        return false;
    QString error;
    if (!PrivateFiles::writeAtomically(path(), contents, &error)) {
        fileLog.error(u"%1", {pub(error)});
        return false;
    }
    return true;
}

void PrivateStoreFile::removeSetAsideCopies()
{
    SetAsideCopies::removeAll(path());
}

void PrivateStoreFile::remove()
{
    QFile::remove(path());
    m_undecodable = false;
    m_unreadable = false;
}
