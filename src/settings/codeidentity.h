#pragma once

#include <QString>

// Which copy of the application is running, for the help text shown when the accessibility
// grant is missing (a rebuilt copy may need the grant again).
namespace CodeIdentity {

[[nodiscard]] QString signingSummaryForDiagnostics();

// The same text from given parts; an empty identifier or executable is shown as missing.
[[nodiscard]] QString summary(const QString& bundleID, const QString& bundlePath, const QString& executablePath);

} // namespace CodeIdentity
