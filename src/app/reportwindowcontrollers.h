#pragma once

#include "reports/feedbackprompt.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class BugReportModel;
class FeedbackModel;
class QWidget;

// The bug-report window: a titled, closable window "Feedback" over the form, placed by the
// rule for our windows (OwnWindowPlacement) about the centre of the screen. `onClose` runs on every close.
class BugReportWindowController : public QObject
{
    Q_OBJECT
public:
    explicit BugReportWindowController(std::unique_ptr<BugReportModel> model, QObject* parent = nullptr);
    ~BugReportWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] BugReportModel& model() const { return *m_model; }
    void show();

    std::function<void()> onClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<BugReportModel> m_model;
    QPointer<QWidget> m_window;
};

// The feedback survey's window "Feedback": placed by the rule for our windows about the hub
// window's centre when the hub is shown (again as the form grows), else the screen's. Reports exactly one dismissal when
// it closes: the form's choice, else one derived from the model.
class FeedbackWindowController : public QObject
{
    Q_OBJECT
public:
    FeedbackWindowController(std::unique_ptr<FeedbackModel> model, std::function<void(FeedbackDismissal)> onDismiss,
                             QObject* parent = nullptr);
    ~FeedbackWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] FeedbackModel& model() const { return *m_model; }
    // Sizes and shows the window, centred over `anchor` when it is visible.
    void show(QWidget* anchor);

    // The origin that centres a frame of `size` on `anchorFrame`.
    [[nodiscard]] static QPoint centredOrigin(const QRect& anchorFrame, const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recentre();
    [[nodiscard]] FeedbackDismissal derivedDismissal() const;

    std::unique_ptr<FeedbackModel> m_model;
    std::function<void(FeedbackDismissal)> m_onDismiss;
    std::optional<FeedbackDismissal> m_chosen;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_window;
    bool m_recentring = false;
};
