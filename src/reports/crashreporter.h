#pragma once

#include "reports/sentrydsn.h"
#include "settings/settingsbindings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>

class DefaultsStore;
class QNetworkAccessManager;

// Sends the crash reports that the crash handler wrote ("Murnavel-*.ips" in
// "<data folder>/DiagnosticReports") as crash-report envelopes, at most five per launch, oldest
// first, each accepted one never again: the defaults key "murnavel.crashReports.sentThrough"
// holds the modification time of the newest one the service accepted or refused for good, and
// that report is deleted.
namespace CrashReporter {

inline constexpr QStringView sentThroughKey = SettingsBindings::crashReportsSentThroughKey;
// Set by a rate-limit answer: nothing is sent before this time (seconds since 1970).
inline constexpr QStringView notBeforeKey = u"murnavel.crashReports.notBefore";
inline constexpr int maxReportsPerLaunch = 5;
inline constexpr qint64 maxReportBytes = 1024 * 1024;
inline constexpr int requestTimeoutMs = 20000;

// "<data folder>/DiagnosticReports".
[[nodiscard]] QString reportsFolder();

// Regular files (links are not followed) named "Murnavel*.ips", of at most 1 MiB, modified
// strictly after `since`; oldest first (equal times keep the listing order), at most `limit`.
[[nodiscard]] QStringList pendingReports(const QString& folder, const QDateTime& since, int limit);

// The envelope of one report: header, event and the report as an attachment.
[[nodiscard]] QByteArray envelope(const QByteArray& report, const QString& fileName, const SentryDSN& dsn,
                                  const QString& release, const QUuid& eventID, const QDateTime& time);

// Seconds to wait from a 429's "Retry-After" (seconds or an HTTP date) or
// "X-Sentry-Rate-Limits"; 60 when neither says.
[[nodiscard]] qint64 retryAfterSeconds(const QByteArray& retryAfter, const QByteArray& rateLimits, const QDateTime& now);

// Keeps the folder like the upload queues: reports older than seven days go, then all but the
// five newest; a crash handler's unfinished ".incomplete-<pid>" goes once it is a minute old.
// Runs at every launch, whatever the setting, so nothing stays for ever.
inline constexpr std::chrono::milliseconds unfinishedReportGrace{60'000};
void pruneReports(const QString& folder, const QDateTime& now);

// Removes every report, and any report left half-written, keeping the folder for later crashes.
void eraseReports(const QString& folder);

// The launch pass. `enabled` is read before every report, so turning reports off stops it. A
// report the service accepted or refused for good is deleted.
// `network` defaults to a session of the pass's own.
QCoro::Task<> uploadPendingIfEnabled(std::function<bool()> enabled, DefaultsStore& defaults,
                                     QNetworkAccessManager* network = nullptr);

} // namespace CrashReporter
