#pragma once

#include <QString>
#include <QUrl>

// Where the maker's cloud proxy lives.
namespace CloudConfig {

// The proxy's base URL, scheme and host without a path (a build setting).
[[nodiscard]] QUrl proxyBaseURL();
// The WebSocket relay of realtime transcription: the base URL with "/v1/realtime/assemblyai"
// and the scheme "wss" ("ws" for an http base).
[[nodiscard]] QUrl realtimeRelayURL();

// `base` with `path` (beginning with "/") appended as a path component.
[[nodiscard]] QUrl appendingPath(const QUrl& base, QStringView path);
// A route of the proxy, such as "/v1/funnel".
[[nodiscard]] QUrl routeURL(QStringView path);
[[nodiscard]] QUrl relayURL(const QUrl& base);

} // namespace CloudConfig
