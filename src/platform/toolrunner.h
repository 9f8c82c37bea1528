#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One started helper program.
class ToolProcess
{
public:
    virtual ~ToolProcess() = default;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // Asks the program to end (SIGTERM).
    virtual void terminate() = 0;
    // Ends it without asking (SIGKILL).
    virtual void kill() = 0;
};

// Starts helper programs by their full path with an argument list: never through a shell and
// never looked up on PATH, so no argument can change what runs. Output goes to the null device
// unless the caller reads it.
class ToolRunner
{
public:
    struct Exit
    {
        // False when a signal ended the program.
        bool normalExit = true;
        int status = 0;
    };

    virtual ~ToolRunner() = default;

    // Whether `program` is there to be started: an executable file at that path.
    [[nodiscard]] virtual bool isInstalled(const QString& program) const = 0;

    // Starts `program`; `finished` is called once on the main thread when it has ended.
    // Returns none when the program could not be launched (`finished` is then never called).
    [[nodiscard]] virtual std::shared_ptr<ToolProcess> start(const QString& program, const QStringList& arguments,
                                                             std::function<void(Exit)> finished) = 0;
    // The same, with the program's standard output collected and handed to `finished`.
    [[nodiscard]] virtual std::shared_ptr<ToolProcess> startReadingOutput(const QString& program,
                                                                          const QStringList& arguments,
                                                                          std::function<void(Exit, QByteArray)> finished) = 0;
};
