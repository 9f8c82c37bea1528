#pragma once

#include "reports/uploadoutcome.h"

// Where a report form is: being written, being sent, or finished with an outcome.
struct ReportStatus
{
    enum class Phase { editing, sending, finished };
    Phase phase = Phase::editing;
    UploadOutcome outcome = UploadOutcome::sent;   // meaningful when finished

    [[nodiscard]] static ReportStatus finished(UploadOutcome outcome) { return {Phase::finished, outcome}; }
    [[nodiscard]] bool isEditing() const { return phase == Phase::editing; }
    [[nodiscard]] bool isSending() const { return phase == Phase::sending; }
    [[nodiscard]] bool isFinished() const { return phase == Phase::finished; }

    friend bool operator==(const ReportStatus& a, const ReportStatus& b)
    {
        return a.phase == b.phase && (a.phase != Phase::finished || a.outcome == b.outcome);
    }
};
