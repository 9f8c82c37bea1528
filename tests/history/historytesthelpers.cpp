/*
 * Fixes the time zone and locale for the test binary and gives the history tests short ways to
 * move the test clock, read files in the data folder and search the log. The environment object
 * registers itself during static initialisation, so it is in place before the first test runs.
 */
#include "historytesthelpers.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

// Pinned here as well as in CMake, so a direct run of the binary sees the same days.
class PinnedZoneAndLocale : public testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("TZ", "America/New_York");
        // Makes the C library read TZ again; a changed variable alone need not take effect.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// GoogleTest takes ownership of the object, so it is not deleted here.
[[maybe_unused]] testing::Environment* const g_pinned = testing::AddGlobalTestEnvironment(new PinnedZoneAndLocale);

} // namespace

namespace historytest {

QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

void setNow(const QDateTime& at)
{
    testplatform::clock().setNow(at);
}

void advance(std::chrono::milliseconds by)
{
    testplatform::clock().advance(by);
}

QString dataFile(const QString& name)
{
    return QDir(testplatform::dataPath()).filePath(name);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both read as empty; tests that care use exists().
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonDocument readJson(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path));
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace historytest

// The texts must all occur in the same error entry.
bool historytest::errorLogged(const QStringList& texts)
{
    const QList<LogEntry> entries = LogStore::shared().recent();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const LogEntry& e) {
        return e.level == LogLevel::Error
            && std::all_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return e.message.contains(t); });
    });
}
