#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Reading e-mailed sign-in links.
namespace EmailLink {

// Links nest the real one inside "link", "continueUrl" or "deep_link_id"; a few levels are
// plenty, and the limits keep a crafted link from costing more than that.
inline constexpr int maxNestingDepth = 4;
inline constexpr int maxURLLength = 8192;

// The one-time code ("oobCode") of a sign-in link, found in the URL or in a URL nested in it;
// none when "mode" is other than "signIn", or the URL is longer than maxURLLength.
[[nodiscard]] std::optional<QString> oobCode(const QUrl& url);
[[nodiscard]] bool isPlausibleEmail(const QString& text);

} // namespace EmailLink
