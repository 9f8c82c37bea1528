/*
 * Keeps values in a hash, counts write calls and signals the keys affected; an invalid value
 * becomes a removal, which does its own counting.
 */
#include "support/fakes/platform/fakedefaultsstore.h"

void FakeDefaultsStore::setValue(const QString& key, const QVariant& value)
{
    const QVariant v = normalized(value);
    if (!v.isValid()) {
        remove(key);
        return;
    }
    m_values.insert(key, v);
    ++m_writes;
    Q_EMIT valueChanged(key);
}

void FakeDefaultsStore::remove(const QString& key)
{
    // Counted even when the key is absent, though no signal follows then.
    ++m_writes;
    if (m_values.remove(key) > 0)
        Q_EMIT valueChanged(key);
}

void FakeDefaultsStore::clear()
{
    // Keys are saved first, so slots find the store already empty.
    const QStringList old = m_values.keys();
    m_values.clear();
    ++m_writes;
    for (const QString& key : old)
        Q_EMIT valueChanged(key);
}
