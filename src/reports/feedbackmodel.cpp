/*
 * Holds the answers of one feedback survey and sends them through the submit callable. Setters
 * take effect only while the status is editing and emit changed() only for a real difference.
 * send() leaves the editing phase, builds a payload and sets the final status if the model still
 * exists after the wait.
 */
#include "reports/feedbackmodel.h"

#include "reports/reporttext.h"

#include <QPointer>

FeedbackModel::FeedbackModel(Source source, QString appVersion, Submit submit, QObject* parent)
    : QObject(parent), m_source(source), m_appVersion(std::move(appVersion)), m_submit(std::move(submit))
{
}

void FeedbackModel::setAnswer(FeedbackAnswer answer)
{
    if (m_answer == answer || !m_status.isEditing())
        return;
    m_answer = answer;
    Q_EMIT changed();
}

void FeedbackModel::setText(const QString& text)
{
    if (m_text == text || !m_status.isEditing())
        return;
    m_text = text;
    Q_EMIT changed();
}

void FeedbackModel::setQuoteOK(bool quoteOK)
{
    if (m_quoteOK == quoteOK || !m_status.isEditing())
        return;
    m_quoteOK = quoteOK;
    Q_EMIT changed();
}

void FeedbackModel::setStatus(ReportStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT changed();
}

bool FeedbackModel::canSend() const
{
    // An answer is required but the text may be empty, unlike the description of a bug report.
    return m_status.isEditing() && m_answer && ReportText::withinLimit(m_text);
}

std::optional<QString> FeedbackModel::followUpPrompt() const
{
    if (!m_answer)
        return std::nullopt;
    switch (*m_answer) {
    case FeedbackAnswer::very: return QStringLiteral("What's the main thing Murnavel does for you?");
    case FeedbackAnswer::somewhat: return QStringLiteral("What would make Murnavel a must-have for you?");
    case FeedbackAnswer::notDisappointed: return QStringLiteral("What's missing or getting in the way?");
    }
    return std::nullopt;
}

QCoro::Task<> FeedbackModel::send()
{
    if (!canSend())
        co_return;
    setStatus({ReportStatus::Phase::sending});
    // The quote permission survives a change of answer, so it is masked here: ticked under `very`
    // and then switched to `somewhat`, it goes out as false.
    const FeedbackPayload payload{*m_answer, ReportText::trimmed(m_text), *m_answer == FeedbackAnswer::very && m_quoteOK,
                                  m_appVersion};
    const QPointer<FeedbackModel> self(this);
    // A local copy keeps the callable alive if the model is destroyed during the upload.
    const Submit submit = m_submit;
    UploadOutcome outcome = UploadOutcome::queued;
    if (submit)
        outcome = co_await submit(payload);
    // The window may have closed meanwhile: the answer was still delivered or kept.
    if (self)
        self->setStatus(ReportStatus::finished(outcome));
}
