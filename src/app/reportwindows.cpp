/*
 * Keeps at most one bug-report window and one feedback window, and links them to the shell's
 * hooks, the report services and the stored prompt state. Opening builds a model and hands it to a
 * window controller; closing comes back through a callback that releases the controller in a later
 * turn of the event loop. A feedback dismissal is also written to the prompt state, which later
 * decides whether the survey may appear unasked. Crash reports and reports kept for another try
 * are sent without a window.
 */
#include "app/reportwindows.h"

#include "account/authsession.h"
#include "app/appdelegate.h"
#include "app/reportwindowcontrollers.h"
#include "app/settingswindowcontroller.h"
#include "history/usageanalyticsstore.h"
#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "reports/appversion.h"
#include "reports/bugreportmodel.h"
#include "reports/crashreporter.h"
#include "reports/logcollector.h"
#include "reports/reportservices.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"

#include <QWidget>

ReportWindows::ReportWindows(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

ReportWindows::~ReportWindows() = default;

ReportWindows* ReportWindows::install(AppDelegate& delegate)
{
    Services services;
    services.preferences = &delegate.preferences();
    // The guarded pointer lets these callbacks outlive the delegate: they then answer no window,
    // not signed in and 0 days.
    services.hubWindow = [d = QPointer<AppDelegate>(&delegate)]() -> QWidget* {
        return d && d->settingsWindow() ? d->settingsWindow()->window() : nullptr;
    };
    services.signedIn = [d = QPointer<AppDelegate>(&delegate)] {
        return d && d->authSession && d->authSession->state().isSignedIn;
    };
    services.activeDays = [d = QPointer<AppDelegate>(&delegate)]() -> qint64 {
        return d ? d->controller().usage().totalActiveDays() : 0;
    };
    // The delegate is the Qt parent and deletes this object; the returned pointer carries no
    // ownership.
    auto* reports = new ReportWindows(std::move(services), &delegate);
    ShellHooks& hooks = delegate.hooks();
    const QPointer<ReportWindows> r(reports);
    // A hook that is already set stays as it is. Those set here do nothing once this object is
    // gone.
    if (!hooks.openBugReport)
        hooks.openBugReport = [r](std::optional<QString> frontmost, QString kind) {
            // A kind that is not recognised opens the form as a plain bug report.
            if (r)
                r->openBugReport(frontmost, fromRaw<BugReportKind>(kind).value_or(BugReportKind::bug));
        };
    if (!hooks.openFeedback)
        hooks.openFeedback = [r] {
            if (r)
                r->openFeedback(FeedbackModel::Source::menu);
        };
    if (!hooks.maybeShowFeedbackPrompt)
        hooks.maybeShowFeedbackPrompt = [r] {
            if (r)
                r->maybeShowFeedbackPrompt();
        };
    if (!hooks.uploadCrashReports)
        hooks.uploadCrashReports = [r](bool send) {
            if (r)
                r->uploadCrashReports(send);
        };
    if (!hooks.retryPendingReports)
        hooks.retryPendingReports = [r] {
            if (r)
                r->retryPendingReports();
        };
    return reports;
}

void ReportWindows::openBugReport(const std::optional<QString>& frontmostBundleID, BugReportKind kind)
{
    // An open form comes to the front with the context and kind it was opened with; the new
    // arguments are dropped.
    if (m_bugReport) {
        m_bugReport->show();
        return;
    }
    const BugReportContext context = BugReportContext::current(*m_services.preferences, frontmostBundleID);
    // Neither callback captures this object or the window, so a model still sending after its
    // window is gone can finish.
    auto model = std::make_unique<BugReportModel>(
        context, kind, [] { return LogCollector::collectInBackground(logWindowSeconds, platform::service<Clock>().now()); },
        m_services.logWait, [](BugReportPayload payload) { return BugReportService::shared().submit(std::move(payload)); });
    m_bugReport = std::make_unique<BugReportWindowController>(std::move(model));
    m_bugReport->onClose = [self = QPointer<ReportWindows>(this)] {
        // Let go after the close event is over; a send under way still completes.
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] { if (self) self->m_bugReport.reset(); }, Qt::QueuedConnection);
    };
    m_bugReport->show();
}

void ReportWindows::openFeedback(FeedbackModel::Source source)
{
    // The open survey keeps its first source and is placed over the hub again.
    if (m_feedback) {
        m_feedback->show(m_services.hubWindow ? m_services.hubWindow() : nullptr);
        return;
    }
    auto model = std::make_unique<FeedbackModel>(
        source, AppVersion::shortVersion(),
        [](FeedbackPayload payload) { return FeedbackService::shared().submit(std::move(payload)); });
    m_feedback = std::make_unique<FeedbackWindowController>(
        std::move(model), [self = QPointer<ReportWindows>(this)](FeedbackDismissal dismissal) {
            if (!self)
                return;
            // Stored at once, ahead of the queued release, so the answer is kept even if the event
            // loop does not turn again.
            self->applyDismissal(dismissal);
            // This runs inside the controller's own close handling, so a direct reset would
            // destroy the controller while its method is still running. The inner check covers
            // this object going away before the queued call is served.
            QMetaObject::invokeMethod(self.data(), [self] { if (self) self->m_feedback.reset(); }, Qt::QueuedConnection);
        });
    m_feedback->show(m_services.hubWindow ? m_services.hubWindow() : nullptr);
}

void ReportWindows::applyDismissal(const FeedbackDismissal& dismissal)
{
    auto& defaults = platform::service<DefaultsStore>();
    // Loaded, changed and written back in one go; with no copy held in memory, the next prompt
    // decision sees this dismissal.
    FeedbackPromptState state = FeedbackPromptState::load(defaults);
    state.apply(dismissal, platform::service<Clock>().now());
    state.store(defaults);
}

void ReportWindows::maybeShowFeedbackPrompt()
{
    // A survey already open is only raised, without asking whether a prompt is due.
    if (m_feedback) {
        if (QWidget* window = m_feedback->window())
            window->raise();
        return;
    }
    // A missing service counts as signed out or as 0 active days.
    const bool signedIn = m_services.signedIn && m_services.signedIn();
    const qint64 days = m_services.activeDays ? m_services.activeDays() : 0;
    const FeedbackPromptState state = FeedbackPromptState::load(platform::service<DefaultsStore>());
    if (state.allowsPrompt(signedIn, days, platform::service<Clock>().now()))
        openFeedback(FeedbackModel::Source::prompt);
}

void ReportWindows::uploadCrashReports(bool sendCrashReports)
{
    // Old reports go whether or not they may be sent.
    CrashReporter::pruneReports(CrashReporter::reportsFolder(), platform::service<Clock>().now());
    if (!sendCrashReports)
        return;
    // The setting is read again before each report: turning it off stops the pass.
    CrashReporter::uploadPendingIfEnabled(
        [preferences = QPointer<UserPreferences>(m_services.preferences)] {
            // Preferences that no longer exist count as a refusal, so the pass ends.
            return preferences && preferences->sendCrashReports();
        },
        platform::service<DefaultsStore>());
}

// Does nothing when signed out or when the signedIn service is missing.
void ReportWindows::retryPendingReports()
{
    // Only a launch that restored a signed-in session replays what was kept.
    if (!m_services.signedIn || !m_services.signedIn())
        return;
    BugReportService::shared().retryPending();
    FeedbackService::shared().retryPending();
}
