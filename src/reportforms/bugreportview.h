#pragma once

#include "hub/kit/onvaluechange.h"
#include "reports/reportstatus.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class BugReportModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The bug-report form: the kind, the text, a preview of what is included, the privacy line and
// the buttons. It closes itself (through `close`) 1.5 s after a report was sent.
class BugReportView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int formWidth = 440;
    static constexpr std::chrono::milliseconds autoCloseDelay{1500};

    BugReportView(BugReportModel& model, std::function<void()> close, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void startSend();
    void requestClose();

    QPointer<BugReportModel> m_model;
    std::function<void()> m_close;
    ValueChangeObserver<ReportStatus> m_statusChange;
    QPushButton* m_bug = nullptr;
    QPushButton* m_feature = nullptr;
    QLabel* m_prompt = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QToolButton* m_included = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_privacy = nullptr;
    QLabel* m_outcome = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_closeButton = nullptr;
};
