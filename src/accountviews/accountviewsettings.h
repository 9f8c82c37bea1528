#pragma once

#include <QString>

// The account views' values fixed per build (CMake cache entries of the same names), each
// overridable through DevEnvFile by a variable of that name.
namespace AccountViewSettings {

inline constexpr QStringView webDomainName = u"MURNAVEL_WEB_DOMAIN";
inline constexpr QStringView buildNumberName = u"MURNAVEL_BUILD_NUMBER";

[[nodiscard]] QString webDomain();
// Empty when the build has none.
[[nodiscard]] QString buildNumber();

} // namespace AccountViewSettings
