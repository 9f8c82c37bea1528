#pragma once

#include <QString>

#include <optional>

// The process environment and the user's home folder. Read afresh on every call.
class Environment
{
public:
    virtual ~Environment() = default;

    // The variable's value; an empty value is a value, an unset variable is none.
    [[nodiscard]] virtual std::optional<QString> value(const QString& name) const = 0;
    [[nodiscard]] virtual QString homePath() const = 0;
    [[nodiscard]] virtual QString tempPath() const = 0;
};
