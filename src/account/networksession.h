#pragma once

class QNetworkAccessManager;

// The process's one network session, made on the main thread on first use.
namespace NetworkSession {

[[nodiscard]] QNetworkAccessManager& shared();

} // namespace NetworkSession
