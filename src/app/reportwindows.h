#pragma once

#include "reports/bugreport.h"
#include "reports/feedbackmodel.h"
#include "reports/feedbackprompt.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class BugReportWindowController;
class FeedbackWindowController;
class QWidget;
class UserPreferences;
struct ShellHooks;

// The shell's side of reports: opens the bug-report and feedback windows (one of each at a
// time) over fresh models, sends through the report services, applies the feedback prompt's
// schedule, and runs the launch's crash-report pass and queued-report retries.
class ReportWindows : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        UserPreferences* preferences = nullptr;
        std::function<QWidget*()> hubWindow;
        std::function<bool()> signedIn;
        std::function<qint64()> activeDays;
        // How long a bug report waits for its log lines.
        std::chrono::milliseconds logWait{20000};
    };

    static constexpr double logWindowSeconds = 300;

    explicit ReportWindows(Services services, QObject* parent = nullptr);
    ~ReportWindows() override;

    // Fills the delegate's report hooks that are not set yet, with a ReportWindows it owns.
    static ReportWindows* install(AppDelegate& delegate);

    void openBugReport(const std::optional<QString>& frontmostBundleID, BugReportKind kind);
    void openFeedback(FeedbackModel::Source source);
    void maybeShowFeedbackPrompt();
    void uploadCrashReports(bool sendCrashReports);
    void retryPendingReports();

    [[nodiscard]] BugReportWindowController* bugReportWindow() const { return m_bugReport.get(); }
    [[nodiscard]] FeedbackWindowController* feedbackWindow() const { return m_feedback.get(); }

private:
    void applyDismissal(const FeedbackDismissal& dismissal);

    Services m_services;
    std::unique_ptr<BugReportWindowController> m_bugReport;
    std::unique_ptr<FeedbackWindowController> m_feedback;
};
