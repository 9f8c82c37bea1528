#pragma once

#include "support/testplatform.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <chrono>

// Shared by the history tests: the pinned zone is America/New_York (daylight saving from
// 2026-03-08 to 2026-11-01) and the locale en_US.
namespace historytest {

using namespace std::chrono_literals;

[[nodiscard]] QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
void setNow(const QDateTime& at);
void advance(std::chrono::milliseconds by);

[[nodiscard]] QString dataFile(const QString& name);
[[nodiscard]] QByteArray readFile(const QString& path);
[[nodiscard]] QJsonDocument readJson(const QString& path);
[[nodiscard]] bool exists(const QString& path);
// An error line of the log holds every one of `texts`.
[[nodiscard]] bool errorLogged(const QStringList& texts);

} // namespace historytest
