/*
 * Runs one bug report from editing to its outcome while log lines are collected in the background.
 * The constructor starts the collection, and applyLogs() settles the log state once. send() leaves
 * the editing phase, waits for the lines if the report is a bug, then passes a payload to the
 * submit callable. Both coroutines can outlive the model, so they check a QPointer after each wait
 * before touching members. Views follow everything through the one changed() signal.
 */
#include "reports/bugreportmodel.h"

#include "account/resumeonce.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "reports/reporttext.h"

#include <QFutureWatcher>
#include <QPointer>

BugReportModel::BugReportModel(BugReportContext context, BugReportKind kind, CollectLogs collectLogs,
                               std::chrono::milliseconds logWait, Submit submit, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_kind(kind), m_logWait(logWait), m_submit(std::move(submit))
{
    // Without a collector the state is final from the start, so a later send() doesn't wait for
    // lines that can't come.
    if (!collectLogs) {
        m_logState = LogState::unavailable;
        return;
    }
    auto* watcher = new QFutureWatcher<std::optional<QStringList>>(this);
    // Connected before setFuture(), so even a future that is already finished is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QFuture<std::optional<QStringList>> future = watcher->future();
        // A cancelled future can finish without a result; asking it for one would be invalid, so
        // that counts as unavailable.
        applyLogs(future.isValid() && future.resultCount() > 0 ? future.result() : std::nullopt);
    });
    watcher->setFuture(collectLogs());
}

void BugReportModel::setKind(BugReportKind kind)
{
    // Edits are ignored outside the editing phase, so the kind can't change while send() is
    // waiting for the log lines.
    if (m_kind == kind || !m_status.isEditing())
        return;
    m_kind = kind;
    Q_EMIT changed();
}

void BugReportModel::setDescription(const QString& description)
{
    if (m_description == description || !m_status.isEditing())
        return;
    m_description = description;
    Q_EMIT changed();
}

void BugReportModel::setStatus(ReportStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

bool BugReportModel::canSend() const
{
    return m_status.isEditing() && !ReportText::trimmed(m_description).isEmpty()
           && ReportText::withinLimit(m_description);
}

void BugReportModel::applyLogs(const std::optional<QStringList>& lines)
{
    // The first result, or a time-out, decides.
    if (m_logState != LogState::loading)
        return;
    if (lines) {
        m_logLines = *lines;
        m_logState = LogState::ready;
    } else {
        m_logState = LogState::unavailable;
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<QStringList>> BugReportModel::logsWithinWait()
{
    if (m_logState == LogState::ready)
        co_return std::optional<QStringList>(m_logLines);
    if (m_logState == LogState::unavailable)
        co_return std::nullopt;

    // Whichever comes first: the lines (the state leaves `loading`) or the end of the wait.
    ResumeOnce<bool> arrived;
    // Context object of the two connections and the timer below. Deleting it after the wait drops
    // whichever of them didn't fire.
    auto* scope = new QObject;
    // changed() also reports edits and status changes, so the state must be tested before
    // resuming.
    connect(this, &BugReportModel::changed, scope, [this, arrived]() mutable {
        if (m_logState != LogState::loading)
            arrived.resume(true);
    });
    // By the time destroyed() is emitted the model's members are gone, so this captures only the
    // awaitable, not the model.
    connect(this, &QObject::destroyed, scope, [arrived]() mutable { arrived.resume(false); });
    platform::service<Clock>().singleShot(m_logWait, scope, [arrived]() mutable { arrived.resume(false); });
    const QPointer<BugReportModel> self(this);
    const bool cameInTime = co_await arrived;
    scope->deleteLater();
    if (!self)
        co_return std::nullopt;
    // Leaving `loading` isn't enough: a failed collection also resumes with true, but leaves the
    // state at `unavailable`.
    if (!cameInTime || m_logState != LogState::ready) {
        if (m_logState == LogState::loading) {
            // Closes the state after a time-out, so applyLogs() drops late lines and the window
            // doesn't show logs that weren't sent.
            m_logState = LogState::unavailable;
            Q_EMIT changed();
        }
        co_return std::nullopt;
    }
    co_return std::optional<QStringList>(m_logLines);
}

QCoro::Task<> BugReportModel::send()
{
    if (!canSend())
        co_return;
    // Set before the first wait, so a second call meanwhile fails canSend().
    setStatus({ReportStatus::Phase::sending});
    const QPointer<BugReportModel> self(this);
    // A copy, because logsUnavailable belongs to this payload and not to the window's own
    // diagnostics.
    BugReportContext context = m_context;
    QString logs;
    if (m_kind == BugReportKind::bug) {
        const std::optional<QStringList> lines = co_await logsWithinWait();
        if (!self)
            co_return;
        if (lines)
            logs = lines->join(u'\n');
        else
            context.logsUnavailable = true;
    }
    const BugReportPayload payload{m_kind, ReportText::trimmed(m_description), context, logs};
    // Copied into the coroutine, so the callable stays alive if the model is destroyed during the
    // upload.
    const Submit submit = m_submit;
    UploadOutcome outcome = UploadOutcome::queued;
    if (submit)
        outcome = co_await submit(payload);
    // The window may have closed meanwhile: the report was still delivered or kept.
    if (self)
        self->setStatus(ReportStatus::finished(outcome));
}

QString BugReportModel::includedText() const
{
    QStringList header{
        QStringLiteral("Murnavel ") + m_context.appVersion + QStringLiteral(" (") + m_context.build + QStringLiteral(") · ") + m_context.macOS + QStringLiteral(" · ")
            + m_context.hardware,
        QStringLiteral("App in front: ") + m_context.frontmostApp,
        QStringLiteral("Install: ") + m_context.installID,
        QStringLiteral("Features:"),
    };
    for (auto it = m_context.features.begin(); it != m_context.features.end(); ++it)
        header.append(QStringLiteral("  ") + it.key() + QStringLiteral(": ") + it.value());
    const QString head = header.join(u'\n');
    // Matches send(), which attaches logs only to a bug.
    if (m_kind == BugReportKind::feature)
        return head;
    switch (m_logState) {
    case LogState::loading: return head + QStringLiteral("\n\nRecent logs: collecting…");
    case LogState::unavailable: return head + QStringLiteral("\n\nRecent logs: unavailable — this report will be sent without them.");
    case LogState::ready: break;
    }
    // The empty string makes a blank line after the header. A successful but empty collection
    // reads "Recent logs (0 lines):", distinct from unavailable.
    QStringList text{head, QString(), QStringLiteral("Recent logs (") + QString::number(m_logLines.size()) + QStringLiteral(" lines):")};
    text.append(m_logLines);
    return text.join(u'\n');
}
