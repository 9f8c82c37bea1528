#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The one reading of the panels' colour texts: "#" and six hexadecimal digits (red, green,
// blue), spaces and tabs around them ignored. Anything else is no colour, so the caller falls
// back to a theme colour.
[[nodiscard]] std::optional<QColor> colorFromHexString(const std::optional<QString>& text);
