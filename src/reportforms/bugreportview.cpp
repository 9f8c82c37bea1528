/*
 * Builds the bug-report form once in the constructor and from then on mirrors the model into it.
 * Clicks and typing go to the model's setters, the model's changed signal runs refresh, and
 * refresh rewrites the widgets from the model's current state. Cancel, Close, Escape and the timer
 * after a delivered report end in the close callback. The model is held through a QPointer, so the
 * handlers test it before use.
 */
#include "reportforms/bugreportview.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "reportforms/formparts.h"
#include "reports/bugreportmodel.h"
#include "reports/outcomemessages.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

BugReportView::BugReportView(BugReportModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_model(&model), m_close(std::move(close)),
      m_statusChange([this](const ReportStatus& status) {
          // Other outcomes start no timer, so their message stays up until the user closes the
          // form.
          if (status.isFinished() && status.outcome == UploadOutcome::sent)
              platform::service<Clock>().singleShot(autoCloseDelay, this, [this] { requestClose(); });
      })
{
    setObjectName(QStringLiteral("bugReportView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    // Keeps the form at the layout's size hint, so it grows and shrinks by itself when the preview
    // opens or buttons are swapped.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // The kind: a segmented control of two exclusive buttons.
    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    auto* group = new QButtonGroup(this);
    m_bug = FormParts::button(QStringLiteral("Bug"), QStringLiteral("kind-bug"), this);
    m_feature = FormParts::button(QStringLiteral("Feature request"), QStringLiteral("kind-feature"), this);
    for (QPushButton* segment : {m_bug, m_feature}) {
        segment->setCheckable(true);
        group->addButton(segment);
        picker->addWidget(segment, 1);
    }
    // Uses clicked, not toggled: the setChecked calls in refresh emit toggled but not clicked, so
    // redrawing doesn't write the kind back to the model.
    connect(m_bug, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setKind(BugReportKind::bug);
    });
    connect(m_feature, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setKind(BugReportKind::feature);
    });
    column->addLayout(picker);

    m_prompt = FormParts::label(QString(), 12, true, this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    column->addWidget(m_prompt);
    m_description = FormParts::editor(90, QStringLiteral("description"), this);
    m_description->setAccessibleName(QStringLiteral("Description"));
    // 440 - 36 = 404 pixels; the 36 is the left and right margin of 18 set above, so the two must
    // change together.
    m_description->setFixedWidth(formWidth - 36);   // the form's width, inside its padding
    // Fires for typing and also when refresh replaces the text. Once the model holds the same
    // text, syncText writes nothing and the round trip ends.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_model)
            m_model->setDescription(m_description->toPlainText());
    });
    column->addWidget(m_description);

    m_included = new QToolButton(this);
    m_included->setObjectName(QStringLiteral("included"));
    m_included->setText(QStringLiteral("What's included"));
    m_included->setCheckable(true);
    m_included->setAutoRaise(true);
    m_included->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_included->setArrowType(Qt::RightArrow);
    QFont includedFont = m_included->font();
    includedFont.setPixelSize(12);
    m_included->setFont(includedFont);
    column->addWidget(m_included);
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    m_preview->setFont(mono);
    m_preview->setFixedHeight(140);
    m_preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_preview->setVisible(false);
    column->addWidget(m_preview);
    // Whether the preview is open is kept in this button, not in the model. The text is refreshed
    // while hidden too, so opening just shows it.
    connect(m_included, &QToolButton::toggled, this, [this](bool expanded) {
        m_included->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        m_preview->setVisible(expanded);
    });

    m_privacy = FormParts::label(QString(), 11, true, this);
    m_privacy->setObjectName(QStringLiteral("privacy"));
    column->addWidget(m_privacy);

    auto* buttons = new QHBoxLayout;
    m_outcome = FormParts::label(QString(), 12, false, this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_cancel = FormParts::button(QStringLiteral("Cancel"), QStringLiteral("cancel"), this);
    m_send = FormParts::button(QStringLiteral("Send"), QStringLiteral("send"), this);
    m_closeButton = FormParts::button(QStringLiteral("Close"), QStringLiteral("close"), this);
    m_send->setDefault(true);
    m_closeButton->setDefault(true);
    buttons->addWidget(m_outcome, 1);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    buttons->addWidget(m_closeButton);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &BugReportView::requestClose);
    connect(m_closeButton, &QPushButton::clicked, this, &BugReportView::requestClose);
    connect(m_send, &QPushButton::clicked, this, &BugReportView::startSend);

    // Connected after the widgets exist, because refresh dereferences them without checks. The
    // direct call fills the form before the model's first change.
    connect(&model, &BugReportModel::changed, this, &BugReportView::refresh);
    refresh();
}

void BugReportView::requestClose()
{
    if (m_close)
        m_close();
}

void BugReportView::startSend()
{
    // Return gets here without passing through the Send button, so its disabled state is no guard
    // and canSend is asked again.
    if (m_model && m_model->canSend())
        m_model->send();
}

// With the model gone, the widgets keep what they last showed.
void BugReportView::refresh()
{
    if (!m_model)
        return;
    const BugReportModel& model = *m_model;
    const ReportStatus status = model.status();
    const bool editing = status.isEditing();
    const bool finished = status.isFinished();
    const bool bug = model.kind() == BugReportKind::bug;
    // The group is exclusive, so a checked button can't be unchecked directly. Going from bug to
    // feature, setChecked(false) on m_bug is ignored and setChecked(true) on m_feature then clears
    // it; both calls are needed for either direction.
    m_bug->setChecked(bug);
    m_feature->setChecked(!bug);
    m_bug->setEnabled(editing);
    m_feature->setEnabled(editing);
    m_prompt->setText(bug ? QStringLiteral("What went wrong?") : QStringLiteral("What would you like Murnavel to do?"));
    m_description->setReadOnly(!editing);
    m_description->setEnabled(editing);
    FormParts::syncText(m_description, model.description());
    const QString preview = model.includedText();
    // Replacing the text would drop the reader's selection and scroll position, and refresh may
    // run while they type a description.
    if (m_preview->toPlainText() != preview)
        m_preview->setPlainText(preview);
    m_privacy->setText(bug ? QStringLiteral("No typed or dictated text is included. Log lines are filtered before sending.")
                           : QStringLiteral("Only your message and basic app info are sent."));
    m_cancel->setVisible(!finished);
    m_send->setVisible(!finished);
    m_send->setText(status.isSending() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    m_send->setEnabled(model.canSend());
    m_closeButton->setVisible(finished);
    m_outcome->setVisible(finished);
    m_outcome->setText(finished ? OutcomeMessages::bugReport(status.outcome) : QString());
    // Comes last, so the form already shows the new status when the observer reacts to it.
    m_statusChange.observe(status);
}

// Gets the keys that the focused child didn't take; Return in the editable description starts a
// new line there. Unmodified Return sends, or closes once finished, and Escape cancels until then.
// Other keys go on to the base class.
void BugReportView::keyPressEvent(QKeyEvent* event)
{
    if (!m_model)
        return QWidget::keyPressEvent(event);
    const bool finished = m_model->status().isFinished();
    if (event->key() == Qt::Key_Escape && !finished) {
        requestClose();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (finished)
            requestClose();
        else
            startSend();
        return;
    }
    QWidget::keyPressEvent(event);
}
