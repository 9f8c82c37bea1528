#pragma once

#include "reports/uploadoutcome.h"

#include <QString>

// What the report forms say once a send is over.
namespace OutcomeMessages {

[[nodiscard]] QString bugReport(UploadOutcome outcome);
[[nodiscard]] QString feedback(UploadOutcome outcome);

} // namespace OutcomeMessages
