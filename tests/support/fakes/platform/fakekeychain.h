/*
 * Keeps secrets in a hash by service and account, next to one pending failure text shared by
 * reading, writing and removing.
 */
#pragma once

#include "platform/keychain.h"

#include <QHash>
#include <QPair>

// An in-memory keychain. `failNextWith` makes the next call fail, to test error paths.
class FakeKeychain : public Keychain
{
public:
    [[nodiscard]] ReadResult read(const QString& service, const QString& account) override;
    Status write(const QString& service, const QString& account, const QByteArray& secret,
                 QString* errorText = nullptr) override;
    Status remove(const QString& service, const QString& account) override;

    // An empty text arms nothing, since the calls test it with isEmpty(); arming twice before a
    // call keeps the later text.
    void failNextWith(const QString& errorText) { m_failure = errorText; }
    [[nodiscard]] bool contains(const QString& service, const QString& account) const
    {
        return m_items.contains({service, account});
    }

private:
    QHash<QPair<QString, QString>, QByteArray> m_items;
    QString m_failure;
};
