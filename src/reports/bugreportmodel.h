#pragma once

#include "reports/bugreport.h"
#include "reports/reportstatus.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The state of one bug-report window: the kind, the text, the send status and the redacted
// log lines being collected. Sending a bug report waits a bounded time for the lines.
class BugReportModel : public QObject
{
    Q_OBJECT
public:
    enum class LogState { loading, ready, unavailable };
    using CollectLogs = std::function<QFuture<std::optional<QStringList>>()>;
    using Submit = std::function<QCoro::Task<UploadOutcome>(BugReportPayload)>;

    // Starts the log collection at once.
    BugReportModel(BugReportContext context, BugReportKind kind, CollectLogs collectLogs,
                   std::chrono::milliseconds logWait, Submit submit, QObject* parent = nullptr);

    [[nodiscard]] BugReportKind kind() const { return m_kind; }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] ReportStatus status() const { return m_status; }
    [[nodiscard]] const QStringList& logLines() const { return m_logLines; }
    [[nodiscard]] LogState logState() const { return m_logState; }
    [[nodiscard]] const BugReportContext& context() const { return m_context; }

    void setKind(BugReportKind kind);
    void setDescription(const QString& description);

    [[nodiscard]] bool canSend() const;
    // What will be sent besides the text: the diagnostics and, for a bug, the log lines.
    [[nodiscard]] QString includedText() const;

    QCoro::Task<> send();

Q_SIGNALS:
    void changed();

private:
    void applyLogs(const std::optional<QStringList>& lines);
    void setStatus(ReportStatus status);
    // The lines when they come within the wait; none when unavailable or late.
    QCoro::Task<std::optional<QStringList>> logsWithinWait();

    BugReportContext m_context;
    BugReportKind m_kind;
    std::chrono::milliseconds m_logWait;
    Submit m_submit;
    QString m_description;
    ReportStatus m_status;
    QStringList m_logLines;
    LogState m_logState = LogState::loading;
};
