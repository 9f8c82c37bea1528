#pragma once

#include <QString>

// A random identifier made once per installation and kept under "murnavel.installId" in the
// defaults store; cloud requests send it, bug reports and diagnostics show it.
namespace InstallID {

inline constexpr QStringView defaultsKey = u"murnavel.installId";

// The stored identifier; creates and stores an upper-case UUID when it is absent or empty.
[[nodiscard]] QString value();

} // namespace InstallID
