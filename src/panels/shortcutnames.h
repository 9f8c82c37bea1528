#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class Timer;
class ToolProcess;
class ToolRunner;

// Lists the names of the user's shortcuts by running the shortcuts tool with "list". The tool
// runs as its own process, so the main thread never waits on it; a tool that does not answer
// within the time-out is killed and the list is empty.
class ShortcutNames : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString tool = QStringLiteral("/usr/bin/shortcuts");
        std::chrono::milliseconds timeout{10000};
    };

    // Starts the listing; `done` runs once on the main thread with the names, the empty list on
    // any failure. Destroying the object before then kills the tool and `done` never runs.
    ShortcutNames(ToolRunner& tools, Options options, std::function<void(QStringList)> done,
                  QObject* parent = nullptr);
    ~ShortcutNames() override;

    // The tool's output as names: UTF-8 with invalid sequences replaced, one name per line,
    // empty lines dropped, sorted by code point (capitals before lower case).
    [[nodiscard]] static QStringList parse(const QByteArray& output);

private:
    void finish(QStringList names);

    std::function<void(QStringList)> m_done;
    std::shared_ptr<ToolProcess> m_process;
    std::unique_ptr<Timer> m_timeout;
};
