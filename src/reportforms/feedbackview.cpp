/*
 * Shows the survey and reports how it ended. Answers, text and the quote consent go to the model
 * as they change; its changed signal runs refresh, which redraws the rows, the follow-up part and
 * the buttons from the model. Each way out passes through finishWith, which hands a dismissal
 * value to the callback, and the view doesn't hide itself. Where the survey came from decides
 * which buttons leave it before an answer is sent.
 */
#include "reportforms/feedbackview.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "reportforms/formparts.h"
#include "reports/feedbackmodel.h"
#include "reports/outcomemessages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// There is no default case, so compilers that check enum switches can point out a missing answer.
// The empty string covers a value outside the enum.
QString answerLabel(FeedbackAnswer answer)
{
    switch (answer) {
    case FeedbackAnswer::very: return QStringLiteral("Very disappointed");
    case FeedbackAnswer::somewhat: return QStringLiteral("Somewhat disappointed");
    case FeedbackAnswer::notDisappointed: return QStringLiteral("Not disappointed");
    }
    return {};
}

} // namespace

FeedbackView::FeedbackView(FeedbackModel& model, std::function<void(FeedbackDismissal)> finish, QWidget* parent)
    : QWidget(parent), m_model(&model), m_finish(std::move(finish)),
      m_statusChange([this](const ReportStatus& status) {
          // Closes by itself a moment after a delivered answer; never touches a gone view.
          if (status.isFinished() && status.outcome == UploadOutcome::sent)
              platform::service<Clock>().singleShot(autoCloseDelay, this,
                                                    [this] { finishWith(FeedbackDismissal::sent(UploadOutcome::sent)); });
      })
{
    setObjectName(QStringLiteral("feedbackView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    // The form follows its size hint, so it grows when the follow-up appears after an answer.
    column->setSizeConstraint(QLayout::SetFixedSize);

    QLabel* question = FormParts::label(QStringLiteral("How would you feel if you could no longer use Murnavel?"), 14, false, this);
    QFont questionFont = question->font();
    questionFont.setWeight(QFont::DemiBold);
    question->setFont(questionFont);
    // 420 - 36 = 384 pixels, the form's width less the two side margins of 18. The fixed width
    // also gives the wrapped question a definite line length.
    question->setFixedWidth(formWidth - 36);
    column->addWidget(question);

    auto* answers = new QVBoxLayout;
    answers->setSpacing(6);
    // The order matters: refresh turns a row's index back into an answer with FeedbackAnswer(i),
    // so this list must follow the enum's numeric values.
    for (const FeedbackAnswer answer : {FeedbackAnswer::very, FeedbackAnswer::somewhat, FeedbackAnswer::notDisappointed}) {
        auto* row = FormParts::button(answerLabel(answer), QStringLiteral("answer-") + toRaw(answer), this);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 0px; border: none; }"));
        row->setAccessibleName(answerLabel(answer));
        connect(row, &QPushButton::clicked, this, [this, answer] {
            if (m_model)
                m_model->setAnswer(answer);
        });
        answers->addWidget(row);
        m_answers.append(row);
    }
    column->addLayout(answers);

    m_followUp = FormParts::label(QString(), 12, true, this);
    m_followUp->setObjectName(QStringLiteral("followUp"));
    column->addWidget(m_followUp);
    m_text = FormParts::editor(80, QStringLiteral("text"), this);
    m_text->setAccessibleName(QStringLiteral("Your answer"));
    // Also fires when refresh replaces the text; the comparison in syncText stops the round trip
    // once editor and model agree.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model)
            m_model->setText(m_text->toPlainText());
    });
    column->addWidget(m_text);
    m_quote = new QCheckBox(QStringLiteral("You can quote me (first name only)"), this);
    m_quote->setObjectName(QStringLiteral("quoteOK"));
    QFont quoteFont = m_quote->font();
    quoteFont.setPixelSize(12);
    m_quote->setFont(quoteFont);
    // toggled also fires for setChecked in refresh, but just when the state really changes, so
    // setting the box to the value it has sends nothing to the model.
    connect(m_quote, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setQuoteOK(on);
    });
    column->addWidget(m_quote);

    auto* buttons = new QHBoxLayout;
    m_outcome = FormParts::label(QString(), 12, false, this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_never = FormParts::button(QStringLiteral("Don't ask again"), QStringLiteral("never"), this);
    m_notNow = FormParts::button(QStringLiteral("Not now"), QStringLiteral("notNow"), this);
    m_cancel = FormParts::button(QStringLiteral("Cancel"), QStringLiteral("cancel"), this);
    m_send = FormParts::button(QStringLiteral("Send"), QStringLiteral("send"), this);
    m_close = FormParts::button(QStringLiteral("Close"), QStringLiteral("close"), this);
    // Both are marked default, but refresh shows Send until the survey is finished and Close after
    // that, so they aren't visible together.
    m_send->setDefault(true);
    m_close->setDefault(true);
    buttons->addWidget(m_outcome, 1);
    buttons->addWidget(m_never);
    buttons->addStretch();
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    // These three end the survey without changing the model; the kind tells the callback which way
    // it was left.
    connect(m_never, &QPushButton::clicked, this, [this] { finishWith(FeedbackDismissal::of(FeedbackDismissal::Kind::never)); });
    connect(m_notNow, &QPushButton::clicked, this, [this] { finishWith(FeedbackDismissal::of(FeedbackDismissal::Kind::notNow)); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { finishWith(FeedbackDismissal::of(FeedbackDismissal::Kind::cancelled)); });
    // The outcome is read at the click. Close is shown just for a finished status, so there is one
    // to read.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_model)
            finishWith(FeedbackDismissal::sent(m_model->status().outcome));
    });
    connect(m_send, &QPushButton::clicked, this, &FeedbackView::startSend);
    connect(&model, &FeedbackModel::changed, this, &FeedbackView::refresh);
    // Sets the first visibility of the rows and buttons, which were all created without regard to
    // the model's state.
    refresh();
}

void FeedbackView::startSend()
{
    // Checked here as well as on the button, since Return calls this directly.
    if (m_model && m_model->canSend())
        m_model->send();
}

void FeedbackView::finishWith(FeedbackDismissal dismissal)
{
    if (m_finish)
        m_finish(dismissal);
}

void FeedbackView::refresh()
{
    if (!m_model)
        return;
    const FeedbackModel& model = *m_model;
    const ReportStatus status = model.status();
    const bool editing = status.isEditing();
    const bool finished = status.isFinished();
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        // Relies on the rows having been appended in enum order: index 0 is the "very" row.
        const auto answer = FeedbackAnswer(i);
        const bool chosen = model.answer() == answer;
        // The radio mark is part of the text, as the rows are flat push buttons: a chosen first
        // row reads "◉  Very disappointed", the others start with "○".
        m_answers[i]->setText((chosen ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + answerLabel(answer));
        // Must come before setChecked, which does nothing on a button that isn't checkable.
        m_answers[i]->setCheckable(true);
        m_answers[i]->setChecked(chosen);
        m_answers[i]->setEnabled(editing);
    }
    // Without a prompt the label, editor and quote box are hidden. The label's text then becomes
    // just " (optional)", which isn't seen.
    const std::optional<QString> followUp = model.followUpPrompt();
    m_followUp->setVisible(followUp.has_value());
    m_followUp->setText(followUp.value_or(QString()) + QStringLiteral(" (optional)"));
    m_text->setVisible(followUp.has_value());
    m_text->setReadOnly(!editing);
    m_text->setEnabled(editing);
    FormParts::syncText(m_text, model.text());
    m_quote->setVisible(followUp.has_value() && model.showsQuoteOption());
    m_quote->setEnabled(editing);
    m_quote->setChecked(model.quoteOK());

    // A survey opened by the prompt offers "Don't ask again" and "Not now"; from another source it
    // offers Cancel. When finished, all three give way to Close.
    const bool fromPrompt = model.source() == FeedbackModel::Source::prompt;
    m_never->setVisible(!finished && fromPrompt);
    m_notNow->setVisible(!finished && fromPrompt);
    m_cancel->setVisible(!finished && !fromPrompt);
    m_send->setVisible(!finished);
    m_send->setText(status.isSending() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    m_send->setEnabled(model.canSend());
    m_close->setVisible(finished);
    m_outcome->setVisible(finished);
    m_outcome->setText(finished ? OutcomeMessages::feedback(status.outcome) : QString());
    // Observed after the widgets are updated, so the outcome is on screen before the closing delay
    // starts.
    m_statusChange.observe(status);
}

void FeedbackView::keyPressEvent(QKeyEvent* event)
{
    if (!m_model)
        return QWidget::keyPressEvent(event);
    const bool finished = m_model->status().isFinished();
    // Clicks the button that is visible for this source, so Escape reports the same dismissal as
    // the mouse. Once finished, Escape goes to the base class.
    if (event->key() == Qt::Key_Escape && !finished) {
        (m_model->source() == FeedbackModel::Source::prompt ? m_notNow : m_cancel)->click();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (finished)
            m_close->click();
        else
            startSend();
        return;
    }
    QWidget::keyPressEvent(event);
}
