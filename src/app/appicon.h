#pragma once

#include <QIcon>

// Murnavel's own keyboard icon: the tray item, the windows and the desktop entry.
namespace AppIcon {
[[nodiscard]] QIcon icon();
// The resource path of the scalable icon.
inline constexpr QStringView resourcePath = u":/app/murnavel.svg";
} // namespace AppIcon
