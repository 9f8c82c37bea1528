#pragma once

#include <QString>

// The account views' values fixed per build (CMake cache entries of the same names), each
// overridable through DevEnvFile by a variable of that name.
namespace AccountViewSettings {

inline constexpr QStringView webDomainName = u"MURNAVEL_WEB_DOMAIN";

[[nodiscard]] QString webDomain();

} // namespace AccountViewSettings
