#pragma once

// Helper processes for the tests that need a real X server or buses of their own.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <chrono>
#include <functional>
#include <optional>
#include <unistd.h>

namespace testprocess {

using namespace std::chrono_literals;

// Polls `condition` while the event loop runs, until it holds or `timeout` passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A helper process in its own process group, so that stopping it also stops what it started.
class Helper
{
public:
    explicit Helper(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { setpgid(0, 0); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput();
        });
    }
    ~Helper() { stop(); }

    bool start(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        return m_process.waitForStarted(10'000);
    }

    // The first complete output line that starts with `prefix`, waiting for it.
    std::optional<QByteArray> waitForLine(const QByteArray& prefix, std::chrono::milliseconds timeout = 20s)
    {
        std::optional<QByteArray> found;
        waitUntil([&] {
            m_process.waitForReadyRead(1);
            m_output += m_process.readAllStandardOutput();
            const QList<QByteArray> lines = m_output.split('\n');
            for (qsizetype i = 0; i + 1 < lines.size() && !found; ++i)   // complete lines only
                if (!lines[i].isEmpty() && lines[i].startsWith(prefix))
                    found = lines[i].mid(prefix.size());
            return found.has_value() || m_process.state() == QProcess::NotRunning;
        }, timeout);
        return found;
    }

    // Takes in what the process wrote so far: one that writes a line per change blocks once its
    // pipe is full, until it is read.
    void drainOutput()
    {
        m_process.waitForReadyRead(0);
        m_output += m_process.readAllStandardOutput();
    }

    // The text the target application last reported.
    QString lastReportedText()
    {
        m_process.waitForReadyRead(1);
        m_output += m_process.readAllStandardOutput();
        QString text;
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith("TEXT:"))
                text = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
        return text;
    }

    qint32 processID() const { return qint32(m_process.processId()); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(3000)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
};


// Starts Xvfb on a free display and returns that display's name (":N"), or nothing. The server
// keeps its state when its last client leaves: a reset then would refuse the next connection.
inline std::optional<QString> startXvfb(Helper& xvfb, const QString& screen = QStringLiteral("1024x768x24"))
{
    if (!xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")}))
        return std::nullopt;
    const auto display = xvfb.waitForLine("");
    if (!display || display->trimmed().isEmpty())
        return std::nullopt;
    return QLatin1Char(':') + QString::fromLatin1(display->trimmed());
}

} // namespace testprocess
