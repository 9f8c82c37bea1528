/*
 * Runs shortcuts side by side, each under an id that keys its process and timers in m_runs.
 * Callbacks carry the id and look the entry up again. A shortcut that overruns is asked to
 * terminate and, after a grace period, killed. The tool's exit leads to finished(), which chooses
 * the message, if one is due, and releases the entry.
 */
#include "panels/shortcutrunner.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/toolrunner.h"

#include <QPointer>

#include <memory>

namespace {

const Log& shortcutLog()
{
    static const Log log(u"shortcuts");
    return log;
}

} // namespace

ShortcutRunner::ShortcutRunner(ToolRunner& tools, std::function<void(const QString&)> report, Options options,
                               QObject* parent)
    : QObject(parent), m_tools(tools), m_report(std::move(report)), m_options(std::move(options))
{
}

bool ShortcutRunner::isAvailable(const ToolRunner& tools, const QString& tool)
{
    return tools.isInstalled(tool);
}

QString ShortcutRunner::unavailableMessage()
{
    return QStringLiteral("Running shortcuts is not available on this system.");
}

QString ShortcutRunner::didNotRunMessage(const QString& name)
{
    return QStringLiteral("Shortcut \"%1\" didn't run. Check that a shortcut of that name exists.").arg(name);
}

QString ShortcutRunner::stoppedMessage(const QString& name)
{
    // The 2 minutes are fixed text that matches the default watchdog and does not follow
    // Options::watchdog.
    return QStringLiteral("Shortcut \"%1\" ran for over 2 minutes and was stopped.").arg(name);
}

void ShortcutRunner::run(const QString& name)
{
    // The tool would read a leading "-" as one of its options.
    if (name.startsWith(u'-')) {
        m_report(didNotRunMessage(name));
        return;
    }
    // Ids are not reused, so a late callback cannot hit the entry of a newer run.
    const quint64 id = m_nextID++;
    QPointer<ShortcutRunner> self(this);
    auto process = m_tools.start(m_options.tool, {QStringLiteral("run"), name},
                                 [self, id, name](ToolRunner::Exit exit) {
                                     if (self)
                                         self->finished(id, name, exit.normalExit, exit.status);
                                 });
    if (!process) {
        shortcutLog().info(u"shortcut %1 could not be launched", {priv(name)});
        m_report(didNotRunMessage(name));
        return;
    }
    // Entered only after a successful launch, so runningCount() leaves out failed ones.
    Run& entry = m_runs[id];
    entry.process = std::move(process);
    entry.watchdog = platform::service<Clock>().createTimer();
    entry.watchdog->setSingleShot(true);
    connect(entry.watchdog.get(), &Timer::timeout, this, [this, id] { watchdogFired(id); });
    entry.watchdog->start(m_options.watchdog);
}

void ShortcutRunner::watchdogFired(quint64 id)
{
    const auto it = m_runs.find(id);
    // The entry may be gone, or the process may have ended with its entry still awaiting release.
    if (it == m_runs.end() || !it->second.process->isRunning())
        return;
    Run& entry = it->second;
    // Set before terminate(), so that an exit arriving at any time after the request counts as a
    // stop.
    entry.stoppedByWatchdog = true;
    entry.process->terminate();
    // A shortcut that ignores the request is ended without asking.
    entry.grace = platform::service<Clock>().createTimer();
    entry.grace->setSingleShot(true);
    connect(entry.grace.get(), &Timer::timeout, this, [this, id] {
        const auto found = m_runs.find(id);
        if (found != m_runs.end() && found->second.process->isRunning())
            found->second.process->kill();
    });
    entry.grace->start(m_options.killGrace);
}

void ShortcutRunner::finished(quint64 id, const QString& name, bool normalExit, int status)
{
    const auto it = m_runs.find(id);
    // The flag outranks the exit result: a shortcut that ends with status 0 after the request is
    // still reported as stopped.
    const bool stopped = it != m_runs.end() && it->second.stoppedByWatchdog;
    if (it != m_runs.end()) {
        // The entry outlives this call, so its timers are stopped here instead of being left to
        // its release.
        it->second.watchdog->stop();
        if (it->second.grace)
            it->second.grace->stop();
        // Released on the next turn: the process may be inside its own finished signal.
        QMetaObject::invokeMethod(this, [this, id] { m_runs.erase(id); }, Qt::QueuedConnection);
    }
    if (stopped)
        m_report(stoppedMessage(name));
    else if (!normalExit || status != 0)
        m_report(didNotRunMessage(name));
}
