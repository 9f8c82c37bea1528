#include "reports/pendinguploadqueue.h"

#include "account/cloudclient.h"
#include "platform/clock.h"
#include "platform/privatefiles.h"
#include "platform/service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

// The reply of the upload routes: any well-formed JSON (object, array or scalar); its content
// is ignored.
struct Ack
{
    static std::optional<Ack> fromJson(const QByteArray& body)
    {
        // QJsonDocument reads containers only: a bare value is read inside an array.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return std::nullopt;
        return Ack{};
    }
};

} // namespace

PendingUploadQueue::PendingUploadQueue(QUrl url, CloudClient* client, QString queueDirectory, Decodes decodes, Now now)
    : m_url(std::move(url)), m_client(client), m_directory(std::move(queueDirectory)), m_decodes(std::move(decodes)),
      m_now(std::move(now))
{
}

QDateTime PendingUploadQueue::now() const
{
    return m_now ? m_now() : platform::service<Clock>().now();
}

QCoro::Task<UploadOutcome> PendingUploadQueue::submit(QJsonObject payload)
{
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const quint64 erasures = m_erasures;
    const UploadOutcome outcome = co_await send(body);
    // Erased meanwhile: keeping it would bring back what the user removed.
    if (outcomeIsKept(outcome) && (erasures != m_erasures || !enqueue(body)))
        co_return UploadOutcome::notSaved;
    co_return outcome;
}

QCoro::Task<UploadOutcome> PendingUploadQueue::send(QByteArray body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !m_client)
        co_return UploadOutcome::queued;
    try {
        co_await m_client->post<Ack>(m_url, doc.object(), CloudClient::Seconds(requestTimeoutSeconds));
        co_return UploadOutcome::sent;
    } catch (const CloudClientError& e) {
        if (e.kind() != CloudClientError::Kind::httpFailure)
            co_return UploadOutcome::queued;
        const int status = e.status();
        if (status == 401)
            co_return UploadOutcome::signInRequired;
        if (status == 429)
            co_return UploadOutcome::rateLimited;
        if (status == 413)
            co_return UploadOutcome::tooLarge;
        if (status >= 400 && status <= 499)
            co_return UploadOutcome::rejected;
        co_return UploadOutcome::queued;
    } catch (...) {
        co_return UploadOutcome::queued;
    }
}

bool PendingUploadQueue::enqueue(const QByteArray& body)
{
    bool written = false;
    if (PrivateFiles::ensureFolder(m_directory)) {
        const QString name = QString::number(now().toSecsSinceEpoch()) + u'-'
                             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
        written = PrivateFiles::writeAtomically(QDir(m_directory).filePath(name), body);
    }
    prune();
    return written;
}

double PendingUploadQueue::timestamp(const QString& fileName)
{
    const QStringList pieces = fileName.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 0;
    const QString& first = pieces.first();
    // Decimal digits only, an optional leading "+".
    const QStringView digits = first.startsWith(u'+') ? QStringView(first).mid(1) : QStringView(first);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? double(value) : 0;
}

QStringList PendingUploadQueue::pendingFiles() const
{
    const QDir dir(m_directory);
    QList<std::pair<double, QString>> files;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(name).suffix() != u"json")
            continue;
        files.append({timestamp(name), dir.filePath(name)});
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList paths;
    for (const auto& file : files)
        paths.append(file.second);
    return paths;
}

void PendingUploadQueue::eraseAll()
{
    ++m_erasures;
    QDir(m_directory).removeRecursively();
}

void PendingUploadQueue::prune()
{
    const double cutoff = double(now().toSecsSinceEpoch() - maxAgeSeconds);
    for (const QString& path : pendingFiles())
        if (timestamp(QFileInfo(path).fileName()) < cutoff)
            QFile::remove(path);
    const QStringList remaining = pendingFiles();
    for (qsizetype i = 0; i < remaining.size() - maxFiles; ++i)
        QFile::remove(remaining[i]);
}

QCoro::Task<> PendingUploadQueue::retryPending()
{
    prune();
    const quint64 erasures = m_erasures;
    const QStringList files = pendingFiles();
    for (const QString& path : files) {
        if (erasures != m_erasures)
            co_return;
        const PrivateFiles::ReadResult read = PrivateFiles::read(path);
        if (read.status != PrivateFiles::ReadStatus::ok || (m_decodes && !m_decodes(read.bytes))) {
            QFile::remove(path);
            continue;
        }
        const UploadOutcome outcome = co_await send(read.bytes);
        // A rate limit says "not now" for the rest too: they wait for a later launch.
        if (outcomeIsKept(outcome) || outcome == UploadOutcome::rateLimited)
            co_return;
        QFile::remove(path);
    }
}
