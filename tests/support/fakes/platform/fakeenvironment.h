/*
 * Serves environment variables from a hash that set() and unset() change, and the home and temp
 * paths as given to the constructor.
 */
#pragma once

#include "platform/environment.h"

#include <QHash>

class FakeEnvironment : public Environment
{
public:
    FakeEnvironment(QString home, QString temp) : m_home(std::move(home)), m_temp(std::move(temp)) {}

    [[nodiscard]] std::optional<QString> value(const QString& name) const override
    {
        const auto it = m_values.constFind(name);
        /* A variable set to an empty string is still found; nullopt means that it has no entry. */
        return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    [[nodiscard]] QString homePath() const override { return m_home; }
    [[nodiscard]] QString tempPath() const override { return m_temp; }

    void set(const QString& name, const QString& value) { m_values.insert(name, value); }
    void unset(const QString& name) { m_values.remove(name); }

private:
    QHash<QString, QString> m_values;
    QString m_home;
    QString m_temp;
};
