#include "platform/linux/secretservicekeychain.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString noAnswer = QStringLiteral("The keychain did not answer.");

// Starts `job` and waits for its answer in a local event loop, at most `timeout`; false when the
// wait ran out. The job is on the heap and deletes itself once it has answered: the keyring may
// answer long after we gave up (a prompt left open for a while), and its answer must still find
// the job. `take` reads the answer while the job exists; a late answer reaches nobody.
template<typename JobType, typename Take>
bool runJob(JobType* job, std::chrono::milliseconds timeout, Take take)
{
    QEventLoop loop;
    bool finished = false;
    // `loop` is the connection's context: once this call returns, a late answer is not delivered here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        take(*job);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    if (!finished)
        loop.exec();
    return finished;
}

} // namespace

Keychain::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    ReadResult result{Status::Failed, {}, noAnswer};
    runJob(job, m_timeout, [&result](QKeychain::ReadPasswordJob& answered) {
        if (answered.error() == QKeychain::EntryNotFound)
            result = {Status::NotFound, {}, {}};
        else if (answered.error() != QKeychain::NoError)
            result = {Status::Failed, {}, answered.errorString()};
        else
            result = {Status::Ok, answered.binaryData(), {}};
    });
    return result;
}

Keychain::Status SecretServiceKeychain::write(const QString& service, const QString& account,
                                              const QByteArray& secret, QString* errorText)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(secret);
    Status status = Status::Failed;
    QString error = noAnswer;
    runJob(job, m_timeout, [&](QKeychain::WritePasswordJob& answered) {
        status = answered.error() == QKeychain::NoError ? Status::Ok : Status::Failed;
        error = answered.errorString();
    });
    if (status != Status::Ok && errorText)
        *errorText = error;
    return status;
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
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    Status status = Status::Failed;
    runJob(job, m_timeout, [&status](QKeychain::DeletePasswordJob& answered) {
        if (answered.error() == QKeychain::EntryNotFound)
            status = Status::NotFound;
        else
            status = answered.error() == QKeychain::NoError ? Status::Ok : Status::Failed;
    });
    return status;
}
