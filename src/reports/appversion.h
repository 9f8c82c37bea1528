#pragma once

#include <QString>

// What reports say about this build and this machine.
namespace AppVersion {

// The project version ("0.1.0").
[[nodiscard]] QString shortVersion();
// The build number of this build (MURNAVEL_BUILD_NUMBER, else the checkout's commit count);
// "?" when the build has none.
[[nodiscard]] QString buildNumber();
// The operating system: product name and kernel ("Debian GNU/Linux 12 (bookworm), linux 6.1.0").
[[nodiscard]] QString operatingSystem();
// The machine model (the DMI product name); "unknown" when it cannot be read.
[[nodiscard]] QString hardwareModel();

} // namespace AppVersion
