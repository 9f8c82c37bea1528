#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The long-lived Firebase credential kept between launches.
struct StoredCredential
{
    QString uid;
    std::optional<QString> email;
    QString refreshToken;

    friend bool operator==(const StoredCredential&, const StoredCredential&) = default;

    // {"uid", "email" (left out when absent), "refreshToken"}, compact.
    [[nodiscard]] QByteArray toJson() const;
    // Unknown keys are ignored; a missing or null "email" reads as absent.
    [[nodiscard]] static std::optional<StoredCredential> fromJson(const QByteArray& json);
};

struct TokenStoreReadResult
{
    enum class Kind {
        credential,
        none,          // no item
        unreadable,    // an item whose data is not a credential
        unavailable,   // the keychain did not answer (locked, not running): the item may be fine
    };
    Kind kind = Kind::none;
    StoredCredential credential;
};

class AuthTokenStore
{
public:
    virtual ~AuthTokenStore() = default;

    [[nodiscard]] virtual TokenStoreReadResult read() = 0;
    // True when stored. A failed save leaves the earlier credential in place.
    virtual bool save(const StoredCredential& credential) = 0;
    virtual void clear() = 0;
};

// One generic-password item: service "com.murnavel.auth.firebase", account "default",
// holding the credential's UTF-8 JSON.
class KeychainAuthTokenStore : public AuthTokenStore
{
public:
    static constexpr QStringView service = u"com.murnavel.auth.firebase";
    static constexpr QStringView account = u"default";

    [[nodiscard]] TokenStoreReadResult read() override;
    bool save(const StoredCredential& credential) override;
    void clear() override;
};
