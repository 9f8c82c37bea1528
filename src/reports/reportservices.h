#pragma once

#include "reports/bugreport.h"
#include "reports/feedbackpayload.h"
#include "reports/pendinguploadqueue.h"

#include <QCoroTask>

class CloudClient;

// Sends bug reports and feature requests to "/v1/bug-report", keeping them in
// "pending-bug-reports" when they cannot be delivered yet.
class BugReportService
{
public:
    BugReportService(CloudClient* client, QString queueDirectory, PendingUploadQueue::Now now = {});
    static BugReportService& shared();

    QCoro::Task<UploadOutcome> submit(BugReportPayload payload);
    QCoro::Task<> retryPending();
    [[nodiscard]] PendingUploadQueue& queue() { return m_queue; }

private:
    PendingUploadQueue m_queue;
};

// Sends the survey's answers to "/v1/feedback", keeping them in "pending-feedback".
class FeedbackService
{
public:
    FeedbackService(CloudClient* client, QString queueDirectory, PendingUploadQueue::Now now = {});
    static FeedbackService& shared();

    QCoro::Task<UploadOutcome> submit(FeedbackPayload payload);
    QCoro::Task<> retryPending();
    [[nodiscard]] PendingUploadQueue& queue() { return m_queue; }

private:
    PendingUploadQueue m_queue;
};

// "Erase all data" for reports: what both queues kept and every crash report.
void eraseStoredReports();
