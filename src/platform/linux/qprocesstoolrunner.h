#pragma once

#include "platform/toolrunner.h"

// Helper programs through QProcess: the program path and the arguments go to exec as they are.
class QProcessToolRunner : public ToolRunner
{
public:
    [[nodiscard]] bool isInstalled(const QString& program) const override;
    std::shared_ptr<ToolProcess> start(const QString& program, const QStringList& arguments,
                                       std::function<void(Exit)> finished) override;
    std::shared_ptr<ToolProcess> startReadingOutput(const QString& program, const QStringList& arguments,
                                                    std::function<void(Exit, QByteArray)> finished) override;
};
