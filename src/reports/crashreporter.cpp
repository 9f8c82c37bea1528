/*
 * Finds crash reports on disk, wraps them in Sentry envelopes and uploads them one at a time. A
 * pass lists files newer than the stored mark, oldest first, and after a final answer moves the
 * mark and deletes the file. A rate limit stores a time before which later passes do nothing;
 * other failures end the pass with the report left in place. Pruning and erasing work on the same
 * folder independently of the upload.
 */
#include "reports/crashreporter.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/retryafter.h"
#include "platform/service.h"
#include "reports/appversion.h"
#include "reports/pendinguploadqueue.h"
#include "settings/appdatadirectory.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoronetworkreply.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace CrashReporter {

namespace {

// The mark and file times compare in whole milliseconds, the precision the mark is stored in.
qint64 markMSecs(const DefaultsStore& defaults)
{
    // Rounded, not truncated: seconds held as a double may come back a hair low. If 1700000000.123
    // became 1700000000122.9999, truncation would give 122 ms and the report at the mark would
    // look new again.
    return std::llround(defaults.doubleReading(sentThroughKey.toString()) * 1000.0);
}

void moveMarkTo(DefaultsStore& defaults, qint64 msecs)
{
    // Only forward: the user turning reports on meanwhile may have set a later time.
    if (msecs > markMSecs(defaults))
        defaults.setValue(sentThroughKey.toString(), double(msecs) / 1000.0);
}

std::optional<qint64> modificationMSecs(const QString& path, bool regularOnly)
{
    struct stat info{};
    // lstat() describes a link itself, so with `regularOnly` a link is turned down whatever it
    // points to. A file that has vanished gives no time, and callers skip it.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    if (regularOnly && (!S_ISREG(info.st_mode) || info.st_size > maxReportBytes))
        return std::nullopt;
    // Anything below a millisecond is cut: 5 s and 123987654 ns give 5123.
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// Compact JSON with keys in ascending order and "/" written as "\/", as the service's own
// clients write it. A "/" only ever occurs inside strings in JSON text.
QByteArray jsonPiece(const QJsonObject& object)
{
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    bytes.replace("/", "\\/");
    return bytes;
}

} // namespace

QString reportsFolder()
{
    return AppDataDirectory::filePath(QStringLiteral("DiagnosticReports"));
}

void pruneReports(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    QList<std::pair<qint64, QString>> reports;
    // Hidden is needed because the unfinished reports start with a dot.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u".incomplete-")) {
            // A report whose writing never ended (the handler itself died). One written this
            // minute may be another instance's crash being written now.
            const auto time = modificationMSecs(dir.filePath(name), /*regularOnly=*/false);
            if (time && *time < now.toMSecsSinceEpoch() - unfinishedReportGrace.count())
                QFile::remove(dir.filePath(name));
            // Skipped even when kept, so an unfinished report doesn't use up a place among the
            // newest.
            continue;
        }
        if (!name.startsWith(u"Murnavel") || QFileInfo(name).suffix() != u"ips")
            continue;
        // Links and oversized files are included here although pendingReports() passes over them;
        // otherwise they would never be uploaded and never age out.
        if (const auto time = modificationMSecs(dir.filePath(name), /*regularOnly=*/false))
            reports.append({*time, dir.filePath(name)});
    }
    std::stable_sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Taken in whole seconds, then scaled to the milliseconds of the file times. A report exactly
    // at the cutoff is kept.
    const qint64 cutoff = (now.toSecsSinceEpoch() - PendingUploadQueue::maxAgeSeconds) * 1000;
    QStringList kept;
    for (const auto& [time, path] : reports) {
        if (time < cutoff)
            QFile::remove(path);
        else
            kept.append(path);
    }
    // The list is oldest first, so the surplus is at the front: with seven kept and a limit of
    // five, indexes 0 and 1 go. With fewer than the limit the bound is negative and nothing is
    // removed.
    for (qsizetype i = 0; i < kept.size() - PendingUploadQueue::maxFiles; ++i)
        QFile::remove(kept[i]);
}

void eraseReports(const QString& folder)
{
    const QDir dir(folder);
    // No name filter here, unlike pruning: any file in the folder goes. QFile::remove() doesn't
    // delete directories, so subfolders stay.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(dir.filePath(name));
}

QStringList pendingReports(const QString& folder, const QDateTime& since, int limit)
{
    const qint64 sinceMSecs = since.toMSecsSinceEpoch();
    QList<std::pair<qint64, QString>> candidates;
    const QDir dir(folder);
    // Sorted by name first; the stable sort by time below then keeps name order among equal times.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name)) {
        if (!name.startsWith(u"Murnavel") || QFileInfo(name).suffix() != u"ips")
            continue;
        const auto time = modificationMSecs(dir.filePath(name), /*regularOnly=*/true);
        // Strictly newer, because the mark is the time of a report that is already settled.
        if (!time || *time <= sinceMSecs)
            continue;
        candidates.append({*time, dir.filePath(name)});
    }
    // Oldest first matters to the mark. With reports at 100, 200 and 300, sending 300 first would
    // move the mark past the other two, and they would never be listed again.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList paths;
    // The limit applies after sorting, so it picks the oldest ones. A limit of zero or less gives
    // an empty list.
    for (qsizetype i = 0; i < candidates.size() && i < limit; ++i)
        paths.append(candidates[i].second);
    return paths;
}

QByteArray envelope(const QByteArray& report, const QString& fileName, const SentryDSN& dsn, const QString& release,
                    const QUuid& eventID, const QDateTime& time)
{
    // Id128 is 32 hex digits without braces or dashes, and the same text goes in the envelope
    // header and the event.
    const QString id = eventID.toString(QUuid::Id128).toLower();
    QByteArray body;
    // Each piece ends with a newline, which separates headers from payloads in the envelope
    // format.
    const auto piece = [&body](const QByteArray& bytes) { body += bytes + '\n'; };
    piece(jsonPiece({{QStringLiteral("dsn"), dsn.text()}, {QStringLiteral("event_id"), id}}));
    // No length is given for the event: compact JSON holds no raw newline, so its payload ends at
    // the line break.
    piece(jsonPiece({{QStringLiteral("type"), QStringLiteral("event")}}));
    piece(jsonPiece({
        {QStringLiteral("event_id"), id},
        {QStringLiteral("level"), QStringLiteral("fatal")},
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), QStringLiteral("Murnavel crashed (") + fileName + u')'}}},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("release"), release},
        {QStringLiteral("tags"), QJsonObject{{QStringLiteral("os"), AppVersion::operatingSystem()}}},
        {QStringLiteral("timestamp"), double(time.toMSecsSinceEpoch()) / 1000.0},
    }));
    // The report has line breaks of its own, so the attachment needs its exact byte count to be
    // read whole.
    piece(jsonPiece({{QStringLiteral("content_type"), QStringLiteral("text/plain")},
                     {QStringLiteral("filename"), fileName},
                     {QStringLiteral("length"), qint64(report.size())},
                     {QStringLiteral("type"), QStringLiteral("attachment")}}));
    piece(report);
    return body;
}

qint64 retryAfterSeconds(const QByteArray& retryAfter, const QByteArray& rateLimits, const QDateTime& now)
{
    // -1 stands for "no header gave a time", which keeps a real answer of 0 apart from no answer.
    qint64 seconds = -1;
    // "X-Sentry-Rate-Limits": groups "<seconds>:<categories>:<scope>..." separated by commas.
    for (const QByteArray& group : rateLimits.split(','))
        if (const auto value = RetryAfter::deltaSeconds(group.trimmed().split(':').value(0)))
            seconds = std::max<qint64>(seconds, value->count());
    if (seconds < 0 && !retryAfter.trimmed().isEmpty()) {
        if (const auto delta = RetryAfter::deltaSeconds(retryAfter)) {
            seconds = delta->count();
        } else {
            const QDateTime date = QDateTime::fromString(QString::fromLatin1(retryAfter.trimmed()), Qt::RFC2822Date);
            // A date already past becomes 0. Left negative, it would be taken for no answer and
            // turned into 60 below.
            if (date.isValid())
                seconds = std::max<qint64>(0, now.secsTo(date));
        }
    }
    return seconds < 0 ? 60 : seconds;
}

// `enabled` is held by value across the waits, but `defaults` is a reference, so the caller must
// keep the store alive until the task ends.
QCoro::Task<> uploadPendingIfEnabled(std::function<bool()> enabled, DefaultsStore& defaults, QNetworkAccessManager* network)
{
    if (!enabled || !enabled())
        co_return;
    const std::optional<SentryDSN> dsn = SentryDSN::configured();
    if (!dsn)
        co_return;
    const QDateTime started = platform::service<Clock>().now();
    if (started.toMSecsSinceEpoch() < std::llround(defaults.doubleReading(notBeforeKey.toString()) * 1000.0))
        co_return;

    // Lives in the coroutine, so it outlasts each awaited reply and is freed when the pass ends.
    std::unique_ptr<QNetworkAccessManager> own;
    if (!network) {
        own = std::make_unique<QNetworkAccessManager>();
        network = own.get();
    }
    const QString version = AppVersion::shortVersion();
    // The mark is read once and the list is fixed here; a crash written during the pass waits for
    // a later one.
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(markMSecs(defaults), Qt::UTC);
    const QStringList candidates = pendingReports(reportsFolder(), since, maxReportsPerLaunch);
    for (const QString& path : candidates) {
        if (!enabled())
            co_return;
        QFile file(path);
        // Looked up again, since the file may have changed or gone during an earlier upload. This
        // time becomes both the event's timestamp and the new mark.
        const auto time = modificationMSecs(path, /*regularOnly=*/true);
        if (!time || !file.open(QIODevice::ReadOnly))
            continue;
        // Asks for one byte over the limit, so a file that grew after the size check is noticed
        // without reading all of it.
        const QByteArray report = file.read(maxReportBytes + 1);
        if (report.size() > maxReportBytes)
            continue;

        QNetworkRequest request(dsn->envelopeURL());
        request.setTransferTimeout(requestTimeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth", (QStringLiteral("Sentry sentry_version=7, sentry_key=") + dsn->publicKey
                                               + QStringLiteral(", sentry_client=murnavel/") + version).toUtf8());
        const QByteArray body = envelope(report, QFileInfo(path).fileName(), *dsn, QStringLiteral("murnavel@") + version,
                                         QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(*time, Qt::UTC));
        // The reply can be destroyed during the wait, for instance along with its manager, hence
        // the QPointer and the test after it.
        QPointer<QNetworkReply> reply = network->post(request, body);
        co_await qCoro(reply.data()).waitForFinished();
        if (!reply)
            co_return;
        reply->deleteLater();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            co_return;   // no HTTP answer: try again at a later launch
        const int status = statusValue.toInt();
        // Must come before the 4xx test below, which includes 429 and would delete a report that
        // was only postponed.
        if (status == 429) {
            const qint64 wait = retryAfterSeconds(reply->rawHeader("Retry-After"), reply->rawHeader("X-Sentry-Rate-Limits"),
                                                  platform::service<Clock>().now());
            // Stored as a point in time, not a duration, so the wait also holds across restarts.
            defaults.setValue(notBeforeKey.toString(),
                              double(platform::service<Clock>().now().addSecs(wait).toMSecsSinceEpoch()) / 1000.0);
            co_return;
        }
        // Accepted, or refused for good: either way it is never offered again, nor kept.
        const bool refusedForGood = status >= 400 && status <= 499;
        if ((status >= 200 && status <= 299) || refusedForGood) {
            // The mark moves before the deletion, so a file that can't be removed still isn't
            // offered again.
            moveMarkTo(defaults, *time);
            file.close();
            QFile::remove(path);
            continue;
        }
        // Other answers, such as 503, end the pass with the file and mark untouched, so a later
        // pass begins with this report.
        co_return;
    }
}

} // namespace CrashReporter
