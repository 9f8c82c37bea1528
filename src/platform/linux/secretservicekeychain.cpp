#include "platform/linux/secretservicekeychain.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString noAnswer = QStringLiteral("The keychain did not answer.");
const QString stillWaiting =
    QStringLiteral("The keychain is still waiting for an earlier answer (an unlock prompt?); nothing was changed.");

// QtKeychain runs one job at a time, in the order started. Our jobs reach it one at a time as
// well, so that a job whose caller stopped waiting never runs later: one queued behind a job
// that hangs (an unlock prompt nobody answers) would otherwise run whenever that one ends, long
// after its caller was told it failed. While a job whose caller gave up is still out, every
// call fails at once, changing nothing, rather than waiting its whole time behind it.
class JobQueue
{
public:
    static JobQueue& shared()
    {
        static JobQueue queue;
        return queue;
    }

    [[nodiscard]] bool isStuck() const { return m_running && m_givenUp; }

    // Hands `job` to QtKeychain once the jobs before it have answered.
    void submit(QKeychain::Job* job)
    {
        job->setAutoDelete(true);
        m_waiting.append(job);
        next();
    }

    // The caller of `job` stops waiting: a job not handed on yet is dropped and never runs; one
    // that runs is left to take its late answer, and the queue counts as stuck until it does.
    // True when the job was dropped.
    bool giveUp(QKeychain::Job* job)
    {
        if (m_waiting.removeOne(job)) {
            delete job;
            return true;
        }
        if (job == m_running)
            m_givenUp = true;
        return false;
    }

private:
    void next()
    {
        if (m_running)
            return;
        while (!m_waiting.isEmpty() && !m_running)
            m_running = m_waiting.takeFirst();
        if (!m_running)
            return;
        m_givenUp = false;
        QObject::connect(m_running.data(), &QKeychain::Job::finished, m_running.data(), [this] {
            m_running = nullptr;
            m_givenUp = false;
            next();
        });
        m_running->start();
    }

    QPointer<QKeychain::Job> m_running;
    bool m_givenUp = false;
    QList<QPointer<QKeychain::Job>> m_waiting;
};

enum class Outcome { answered, unanswered, refused };

// Queues `job` and waits for its answer in a local event loop, at most `timeout`. The job is on
// the heap and deletes itself once it has answered: the keyring may answer long after we gave
// up, and its answer must still find the job. `take` reads the answer while the job exists; a
// late answer reaches nobody.
template<typename JobType, typename Take>
Outcome runJob(JobType* job, std::chrono::milliseconds timeout, Take take)
{
    JobQueue& queue = JobQueue::shared();
    if (queue.isStuck()) {
        delete job;
        return Outcome::refused;
    }
    QEventLoop loop;
    bool finished = false;
    // `loop` is the connection's context: once this call returns, a late answer is not delivered here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        take(*job);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    queue.submit(job);
    if (!finished)
        loop.exec();
    if (finished)
        return Outcome::answered;
    return queue.giveUp(job) ? Outcome::refused : Outcome::unanswered;
}

QString failureText(Outcome outcome)
{
    return outcome == Outcome::refused ? stillWaiting : noAnswer;
}

} // namespace

Keychain::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    ReadResult result{Status::Failed, {}, {}};
    const Outcome outcome = runJob(job, m_timeout, [&result](QKeychain::ReadPasswordJob& answered) {
        if (answered.error() == QKeychain::EntryNotFound)
            result = {Status::NotFound, {}, {}};
        else if (answered.error() != QKeychain::NoError)
            result = {Status::Failed, {}, answered.errorString()};
        else
            result = {Status::Ok, answered.binaryData(), {}};
    });
    if (outcome != Outcome::answered)
        result.errorText = failureText(outcome);
    return result;
}

Keychain::Status SecretServiceKeychain::write(const QString& service, const QString& account,
                                              const QByteArray& secret, QString* errorText)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(secret);
    Status status = Status::Failed;
    QString error;
    const Outcome outcome = runJob(job, m_timeout, [&](QKeychain::WritePasswordJob& answered) {
        status = answered.error() == QKeychain::NoError ? Status::Ok : Status::Failed;
        error = answered.errorString();
    });
    if (outcome != Outcome::answered)
        error = failureText(outcome);
    if (status != Status::Ok && errorText)
        *errorText = error;
    return status;
}

void SecretServiceKeychain::removeInBackground(const QString& service, const QString& account)
{
    // No local event loop: the job answers on the application's own and deletes itself. Queued
    // like the others, it runs once the jobs before it have answered, however late.
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    JobQueue::shared().submit(job);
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
