#pragma once

#include "platform/defaultsstore.h"

#include <QHash>

// An in-memory defaults store. Values are normalized exactly as the real store does, so a
// test sees the same kinds the application would.
class FakeDefaultsStore : public DefaultsStore
{
    Q_OBJECT
public:
    using DefaultsStore::DefaultsStore;

    [[nodiscard]] QVariant object(const QString& key) const override { return m_values.value(key); }
    [[nodiscard]] QStringList keys() const override { return m_values.keys(); }
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void clear() override;
    void removeSetAsideCopies() override { ++m_setAsideRemovals; }

    [[nodiscard]] int writeCount() const { return m_writes; }
    [[nodiscard]] int setAsideRemovalCount() const { return m_setAsideRemovals; }

private:
    QHash<QString, QVariant> m_values;
    int m_writes = 0;
    int m_setAsideRemovals = 0;
};
