/*
 * Stands in for launching programs: both start methods go through record(), which keeps a Process
 * in the started list and hands the same object to the caller. Nothing ends by itself;
 * terminate(), kill() or a direct end() finishes a process and runs its callback synchronously.
 */
#pragma once

#include "platform/toolrunner.h"

// Records what would be started; tests end the recorded processes by hand.
class FakeToolRunner : public ToolRunner
{
public:
    struct Process : ToolProcess
    {
        QString program;
        QStringList arguments;
        std::function<void(Exit)> finished;
        std::function<void(Exit, QByteArray)> finishedReading;
        // What a reading start hands over when the process ends.
        QByteArray output;
        bool running = true;
        bool ignoresTerminate = false;
        int terminateCount = 0;
        int killCount = 0;

        [[nodiscard]] bool isRunning() const override { return running; }
        void terminate() override
        {
            ++terminateCount;
            if (!ignoresTerminate)
                end({false, 15});
        }
        void kill() override
        {
            ++killCount;
            end({false, 9});
        }
        void end(Exit exit)
        {
            // A process ends once: after terminate() has ended it, kill() still raises its count
            // but runs no callback.
            if (!running)
                return;
            // Cleared before the callbacks, so they see isRunning() as false and a nested end()
            // returns at once.
            running = false;
            if (finished)
                finished(exit);
            if (finishedReading)
                finishedReading(exit, output);
        }
    };

    // The next start fails to launch.
    bool failNextLaunch = false;
    // Started processes ignore SIGTERM.
    bool processesIgnoreTerminate = false;
    // Shared ownership keeps a process here for inspection after the caller has dropped its
    // pointer.
    QList<std::shared_ptr<Process>> started;
    // Programs this system lacks; every other one is installed.
    QStringList missing;

    bool isInstalled(const QString& program) const override { return !missing.contains(program); }

    std::shared_ptr<ToolProcess> start(const QString& program, const QStringList& arguments,
                                       std::function<void(Exit)> finished) override
    {
        auto process = record(program, arguments);
        if (process)
            process->finished = std::move(finished);
        return process;
    }
    std::shared_ptr<ToolProcess> startReadingOutput(const QString& program, const QStringList& arguments,
                                                    std::function<void(Exit, QByteArray)> finished) override
    {
        auto process = record(program, arguments);
        if (process)
            process->finishedReading = std::move(finished);
        return process;
    }

private:
    std::shared_ptr<Process> record(const QString& program, const QStringList& arguments)
    {
        // A failed launch uses up the flag, adds nothing to the started list and never runs the
        // callback.
        if (failNextLaunch) {
            failNextLaunch = false;
            return nullptr;
        }
        auto process = std::make_shared<Process>();
        process->program = program;
        process->arguments = arguments;
        // Copied at the start, so changing the runner's flag later affects new processes only.
        process->ignoresTerminate = processesIgnoreTerminate;
        started.append(process);
        return process;
    }
};
