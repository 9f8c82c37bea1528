#pragma once

#include <QNetworkRequest>
#include <QString>

#include <optional>

// The two headers of every proxy request. Requests the client does not build itself (batch
// uploads) apply them here too.
namespace CloudRequestAuth {

inline constexpr char installHeader[] = "x-murnavel-install";
inline constexpr char authorizationHeader[] = "Authorization";

// Sets "x-murnavel-install" to the install identifier and, with a token, "Authorization" to
// "Bearer <token>"; without one the request carries no "Authorization".
void apply(QNetworkRequest& request, const std::optional<QString>& bearer);

} // namespace CloudRequestAuth
