#pragma once

#include "reports/uploadoutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

class CloudClient;

// Sends one JSON payload to one route of the cloud proxy and keeps it as a file in its queue
// folder when the failure may pass (no network, a server error, not signed in); the folder is
// replayed at a later launch. The queue does not know what it carries: its owner encodes the
// payload and says whether a stored file still decodes.
//
// Files are named "<unix seconds>-<UUID>.json"; at most 5 stay, none older than seven days.
class PendingUploadQueue
{
public:
    using Now = std::function<QDateTime()>;
    using Decodes = std::function<bool(const QByteArray&)>;

    static constexpr int maxFiles = 5;
    static constexpr qint64 maxAgeSeconds = 604800;
    static constexpr double requestTimeoutSeconds = 15;

    // `now` defaults to the platform clock.
    PendingUploadQueue(QUrl url, CloudClient* client, QString queueDirectory, Decodes decodes, Now now = {});

    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] const QString& queueDirectory() const { return m_directory; }

    // Send, or keep for later; never throws. A payload that should have been kept but could
    // not be written gives `notSaved`.
    QCoro::Task<UploadOutcome> submit(QJsonObject payload);
    // Replays the folder oldest first; stops at the first file that still cannot be delivered
    // (and at a rate limit), leaving it and every later one for the next run.
    QCoro::Task<> retryPending();
    // Pending files (full paths), oldest time stamp first.
    [[nodiscard]] QStringList pendingFiles() const;
    // Removes the folder with everything kept in it; a later submission makes it again. A send
    // already in flight is not kept when it fails (its outcome is `notSaved`), and a retry run
    // stops.
    void eraseAll();

    // The time stamp of a file name: its first "-"-separated piece as an integer, else 0.
    [[nodiscard]] static double timestamp(const QString& fileName);

private:
    QCoro::Task<UploadOutcome> send(QByteArray body);
    bool enqueue(const QByteArray& body);
    void prune();
    [[nodiscard]] QDateTime now() const;

    QUrl m_url;
    CloudClient* m_client;
    QString m_directory;
    Decodes m_decodes;
    Now m_now;
    // Counts eraseAll() calls, so a send that was in flight across one knows it.
    quint64 m_erasures = 0;
};
