#pragma once

#include "hub/kit/onvaluechange.h"
#include "reports/feedbackprompt.h"
#include "reports/reportstatus.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class FeedbackModel;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The feedback survey: the question, three answers, the optional follow-up text with the quote
// consent, and the buttons that send the answer or end the survey. How it ended goes to `finish`.
class FeedbackView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int formWidth = 420;
    static constexpr std::chrono::milliseconds autoCloseDelay{1500};

    FeedbackView(FeedbackModel& model, std::function<void(FeedbackDismissal)> finish, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void finishWith(FeedbackDismissal dismissal);
    void startSend();

    QPointer<FeedbackModel> m_model;
    std::function<void(FeedbackDismissal)> m_finish;
    ValueChangeObserver<ReportStatus> m_statusChange;
    QList<QPushButton*> m_answers;
    QLabel* m_followUp = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QCheckBox* m_quote = nullptr;
    QLabel* m_outcome = nullptr;
    QPushButton* m_never = nullptr;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_close = nullptr;
};
