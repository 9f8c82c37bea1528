/*
 * Serves reads, writes and removals from one hash keyed by the service and account pair; an armed
 * failure text is checked first and used up by whichever call comes next, leaving the stored items
 * untouched.
 */
#include "support/fakes/platform/fakekeychain.h"

Keychain::ReadResult FakeKeychain::read(const QString& service, const QString& account)
{
    if (!m_failure.isEmpty())
        return {Status::Failed, {}, std::exchange(m_failure, QString())};
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return {Status::NotFound, {}, {}};
    return {Status::Ok, *it, {}};
}

Keychain::Status FakeKeychain::write(const QString& service, const QString& account, const QByteArray& secret,
                                     QString* errorText)
{
    if (!m_failure.isEmpty()) {
        if (errorText)
            *errorText = m_failure;
        m_failure.clear();
        return Status::Failed;
    }
    m_items.insert({service, account}, secret);
    return Status::Ok;
}

Keychain::Status FakeKeychain::remove(const QString& service, const QString& account)
{
    // Only a status goes back to the caller here, so the failure text is dropped.
    if (!m_failure.isEmpty()) {
        m_failure.clear();
        return Status::Failed;
    }
    return m_items.remove({service, account}) > 0 ? Status::Ok : Status::NotFound;
}
