#pragma once

#include "hub/kit/alertpresenter.h"

#include <QList>

// For tests: records every alert and answers with the queued choices (then `defaultAnswer`).
class RecordingAlertPresenter : public AlertPresenter
{
public:
    int present(QWidget*, const HubAlert& alert) override
    {
        m_shown.append(alert);
        return m_answers.isEmpty() ? defaultAnswer : m_answers.takeFirst();
    }

    void queueAnswer(int button) { m_answers.append(button); }
    [[nodiscard]] const QList<HubAlert>& shown() const { return m_shown; }

    int defaultAnswer = -1;

private:
    QList<HubAlert> m_shown;
    QList<int> m_answers;
};
