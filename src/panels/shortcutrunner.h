#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/toolrunner.h"

// Where the tool is and how long a shortcut may run.
struct ShortcutRunnerOptions
{
    QString tool = QStringLiteral("/usr/bin/shortcuts");
    std::chrono::milliseconds watchdog{std::chrono::minutes(2)};
    // A shortcut that ignores the request to stop is ended this much later.
    std::chrono::milliseconds killGrace{std::chrono::seconds(5)};
};

// Starts the user's shortcuts through the shortcuts tool and reports failures later: a launch
// that fails, a non-zero exit or a signal ("didn't run"), or a run stopped by the watchdog
// ("ran for over 2 minutes"). Several may run at once. Main thread only.
class ShortcutRunner : public QObject
{
    Q_OBJECT
public:
    using Options = ShortcutRunnerOptions;

    // `report` receives each failure message.
    ShortcutRunner(ToolRunner& tools, std::function<void(const QString&)> report, Options options = Options(),
                   QObject* parent = nullptr);

    void run(const QString& name);

    // Whether this system has the shortcuts tool: without it no shortcut can be listed or run.
    [[nodiscard]] static bool isAvailable(const ToolRunner& tools, const QString& tool = Options().tool);
    // What a key that runs a shortcut says where there is no shortcuts tool.
    [[nodiscard]] static QString unavailableMessage();
    [[nodiscard]] static QString didNotRunMessage(const QString& name);
    [[nodiscard]] static QString stoppedMessage(const QString& name);

    // Shortcuts started and not yet ended.
    [[nodiscard]] int runningCount() const { return int(m_runs.size()); }

private:
    struct Run
    {
        std::shared_ptr<ToolProcess> process;
        std::unique_ptr<Timer> watchdog;
        std::unique_ptr<Timer> grace;
        bool stoppedByWatchdog = false;
    };
    void finished(quint64 id, const QString& name, bool normalExit, int status);
    void watchdogFired(quint64 id);

    ToolRunner& m_tools;
    quint64 m_nextID = 1;
    std::map<quint64, Run> m_runs;
    std::function<void(const QString&)> m_report;
    Options m_options;
};
