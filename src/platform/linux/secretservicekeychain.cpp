#include "platform/linux/secretservicekeychain.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// Runs a started-to-be job to completion; false when it timed out.
bool runJob(QKeychain::Job& job, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished;
}

} // namespace

Keychain::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    if (!runJob(job, m_timeout))
        return {Status::Failed, {}, QStringLiteral("The keychain did not answer.")};
    if (job.error() == QKeychain::EntryNotFound)
        return {Status::NotFound, {}, {}};
    if (job.error() != QKeychain::NoError)
        return {Status::Failed, {}, job.errorString()};
    return {Status::Ok, job.binaryData(), {}};
}

Keychain::Status SecretServiceKeychain::write(const QString& service, const QString& account,
                                              const QByteArray& secret, QString* errorText)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(secret);
    if (!runJob(job, m_timeout)) {
        if (errorText)
            *errorText = QStringLiteral("The keychain did not answer.");
        return Status::Failed;
    }
    if (job.error() != QKeychain::NoError) {
        if (errorText)
            *errorText = job.errorString();
        return Status::Failed;
    }
    return Status::Ok;
}

void SecretServiceKeychain::removeInBackground(const QString& service, const QString& account)
{
    // No local event loop: the job answers on the application's own and deletes itself.
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(true);
    job->start();
}

Keychain::Status SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    if (!runJob(job, m_timeout))
        return Status::Failed;
    if (job.error() == QKeychain::EntryNotFound)
        return Status::NotFound;
    return job.error() == QKeychain::NoError ? Status::Ok : Status::Failed;
}
