/*
 * Answers lookups from the environment of the running process and takes the folders from QDir.
 */
#pragma once

#include "platform/environment.h"

#include <QDir>
#include <QtGlobal>

class ProcessEnvironment : public Environment
{
public:
    [[nodiscard]] std::optional<QString> value(const QString& name) const override
    {
        const QByteArray key = name.toLocal8Bit();
        /* A variable set to nothing gives an empty string; only an unset one gives nullopt. */
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    }
    [[nodiscard]] QString homePath() const override { return QDir::homePath(); }
    [[nodiscard]] QString tempPath() const override { return QDir::tempPath(); }
};
