#include "reports/reportservices.h"

#include "account/cloudclient.h"
#include "account/cloudconfig.h"
#include "reports/crashreporter.h"
#include "settings/appdatadirectory.h"

BugReportService::BugReportService(CloudClient* client, QString queueDirectory, PendingUploadQueue::Now now)
    : m_queue(CloudConfig::routeURL(u"/v1/bug-report"), client, std::move(queueDirectory),
              [](const QByteArray& bytes) { return BugReportPayload::fromJson(bytes).has_value(); }, std::move(now))
{
}

BugReportService& BugReportService::shared()
{
    static BugReportService service(&CloudClient::shared(), AppDataDirectory::filePath(QStringLiteral("pending-bug-reports")));
    return service;
}

QCoro::Task<UploadOutcome> BugReportService::submit(BugReportPayload payload)
{
    return m_queue.submit(payload.toJson());
}

QCoro::Task<> BugReportService::retryPending()
{
    return m_queue.retryPending();
}

FeedbackService::FeedbackService(CloudClient* client, QString queueDirectory, PendingUploadQueue::Now now)
    : m_queue(CloudConfig::routeURL(u"/v1/feedback"), client, std::move(queueDirectory),
              [](const QByteArray& bytes) { return FeedbackPayload::fromJson(bytes).has_value(); }, std::move(now))
{
}

FeedbackService& FeedbackService::shared()
{
    static FeedbackService service(&CloudClient::shared(), AppDataDirectory::filePath(QStringLiteral("pending-feedback")));
    return service;
}

QCoro::Task<UploadOutcome> FeedbackService::submit(FeedbackPayload payload)
{
    return m_queue.submit(payload.toJson());
}

QCoro::Task<> FeedbackService::retryPending()
{
    return m_queue.retryPending();
}

void eraseStoredReports()
{
    BugReportService::shared().queue().eraseAll();
    FeedbackService::shared().queue().eraseAll();
    CrashReporter::eraseReports(CrashReporter::reportsFolder());
}
