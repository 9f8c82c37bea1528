#include "app/reportwindowcontrollers.h"

#include "app/ownwindowplacement.h"

#include "reportforms/bugreportview.h"
#include "reportforms/feedbackview.h"
#include "reports/bugreportmodel.h"
#include "reports/feedbackmodel.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <utility>

namespace {

// The form is the window itself, so that Return and Escape reach it from any child that leaves
// them: a titled, closable window that cannot be resized or minimized, kept after it closes.
QWidget* makeReportWindow(QWidget* form)
{
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    form->setWindowTitle(QStringLiteral("Feedback"));
    form->adjustSize();
    return form;
}

// Placed by the rule for our windows, centred on `centre` as far as the room beside the
// keyboard allows (none: the pointer's screen); the form may shrink to its minimum to fit.
void placeForm(QWidget* window, std::optional<QPoint> centre)
{
    if (!centre) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            centre = screen->availableGeometry().center();
    }
    window->adjustSize();
    OwnWindowPlacement::place(window, {window->sizeHint(), window->minimumSizeHint(), centre});
}

} // namespace

BugReportWindowController::BugReportWindowController(std::unique_ptr<BugReportModel> model, QObject* parent)
    : QObject(parent), m_model(std::move(model))
{
    auto* view = new BugReportView(*m_model, [self = QPointer<BugReportWindowController>(this)] {
        if (self && self->m_window)
            self->m_window->close();
    });
    m_window = makeReportWindow(view);
    m_window->setObjectName(QStringLiteral("murnavel.bugReport"));
    m_window->installEventFilter(this);
}

BugReportWindowController::~BugReportWindowController()
{
    delete m_window.data();
    // A report on its way (waiting for its log lines, or being sent) still goes: the model
    // stays until the send is over.
    if (m_model && m_model->status().isSending()) {
        BugReportModel* model = m_model.release();
        connect(model, &BugReportModel::changed, model, [model] {
            if (model->status().isFinished())
                model->deleteLater();
        });
    }
}

void BugReportWindowController::show()
{
    if (!m_window->isVisible())
        placeForm(m_window, std::nullopt);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool BugReportWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && onClose)
        onClose();
    return QObject::eventFilter(watched, event);
}

FeedbackWindowController::FeedbackWindowController(std::unique_ptr<FeedbackModel> model,
                                                   std::function<void(FeedbackDismissal)> onDismiss, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_onDismiss(std::move(onDismiss))
{
    auto* view = new FeedbackView(*m_model, [self = QPointer<FeedbackWindowController>(this)](FeedbackDismissal dismissal) {
        if (!self)
            return;
        self->m_chosen = dismissal;
        if (self->m_window)
            self->m_window->close();
    });
    m_window = makeReportWindow(view);
    m_window->setObjectName(QStringLiteral("murnavel.feedback"));
    m_window->installEventFilter(this);
}

FeedbackWindowController::~FeedbackWindowController()
{
    delete m_window.data();
}

QPoint FeedbackWindowController::centredOrigin(const QRect& anchorFrame, const QSize& size)
{
    const double midX = anchorFrame.x() + anchorFrame.width() / 2.0;
    const double midY = anchorFrame.y() + anchorFrame.height() / 2.0;
    return QPoint(qRound(midX - size.width() / 2.0), qRound(midY - size.height() / 2.0));
}

void FeedbackWindowController::show(QWidget* anchor)
{
    if (!m_window)
        return;
    m_anchor = anchor && anchor->isVisible() ? anchor : nullptr;
    placeForm(m_window, m_anchor ? std::optional<QPoint>(m_anchor->frameGeometry().center()) : std::nullopt);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void FeedbackWindowController::recentre()
{
    if (!m_window || !m_anchor || !m_anchor->isVisible() || m_recentring)
        return;
    // The form grew or shrank: the same rule again, about the hub's centre.
    m_recentring = true;
    const QSize size = m_window->size().expandedTo(m_window->minimumSizeHint());
    OwnWindowPlacement::place(m_window, {size, m_window->minimumSizeHint(), m_anchor->frameGeometry().center(), false});
    m_recentring = false;
}

FeedbackDismissal FeedbackWindowController::derivedDismissal() const
{
    const ReportStatus status = m_model->status();
    switch (status.phase) {
    case ReportStatus::Phase::editing:
        return FeedbackDismissal::of(m_model->source() == FeedbackModel::Source::prompt ? FeedbackDismissal::Kind::closed
                                                                                         : FeedbackDismissal::Kind::cancelled);
    case ReportStatus::Phase::sending: return FeedbackDismissal::sent(UploadOutcome::queued);
    case ReportStatus::Phase::finished: return FeedbackDismissal::sent(status.outcome);
    }
    return FeedbackDismissal::of(FeedbackDismissal::Kind::cancelled);
}

bool FeedbackWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            recentre();
        if (event->type() == QEvent::Close && m_onDismiss) {
            // At most once per window.
            const auto onDismiss = std::exchange(m_onDismiss, nullptr);
            onDismiss(m_chosen.value_or(derivedDismissal()));
        }
    }
    return QObject::eventFilter(watched, event);
}
