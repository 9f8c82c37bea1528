/*
 * Declares the model behind a survey window: an optional answer, a free text, a quote permission
 * and the send status. The window writes through the setters, reads everything back on changed(),
 * and asks the model which follow-up question and options to show. Sending is a coroutine that
 * works through the callable given at construction.
 */
#pragma once

#include "reports/feedbackpayload.h"
#include "reports/reportstatus.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The state of one feedback survey window.
class FeedbackModel : public QObject
{
    Q_OBJECT
public:
    enum class Source { prompt, menu };
    using Submit = std::function<QCoro::Task<UploadOutcome>(FeedbackPayload)>;

    // `source` is only stored for callers to read; it isn't part of the payload.
    FeedbackModel(Source source, QString appVersion, Submit submit, QObject* parent = nullptr);

    [[nodiscard]] Source source() const { return m_source; }
    [[nodiscard]] std::optional<FeedbackAnswer> answer() const { return m_answer; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool quoteOK() const { return m_quoteOK; }
    [[nodiscard]] ReportStatus status() const { return m_status; }

    void setAnswer(FeedbackAnswer answer);
    void setText(const QString& text);
    void setQuoteOK(bool quoteOK);

    [[nodiscard]] bool canSend() const;
    // False while nothing is chosen, since an empty optional never equals a value.
    [[nodiscard]] bool showsQuoteOption() const { return m_answer == FeedbackAnswer::very; }
    // The question that fits the chosen answer; none until there is one.
    [[nodiscard]] std::optional<QString> followUpPrompt() const;

    // Sends the answer once; the outcome shows in status(). Safe if the model goes away meanwhile.
    QCoro::Task<> send();

Q_SIGNALS:
    // Carries no detail, so a receiver reads again whatever it shows.
    void changed();

private:
    void setStatus(ReportStatus status);

    Source m_source;
    QString m_appVersion;
    Submit m_submit;
    // Empty until the user chooses; canSend() tests this before send() dereferences it.
    std::optional<FeedbackAnswer> m_answer;
    QString m_text;
    bool m_quoteOK = false;
    ReportStatus m_status;
};
