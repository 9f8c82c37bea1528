/*
 * Launches helper programs and reports their end through a callback. Both start methods go through
 * launch(), connect the callback to the process and hand it back wrapped in a QProcessTool. The
 * callback is driven by Qt's event loop, so the thread that started the program must keep one
 * running. The returned handle also keeps the callback alive: once its last owner lets go, the
 * program runs on but its end is no longer reported.
 */
#include "platform/linux/qprocesstoolrunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

class QProcessTool : public ToolProcess
{
public:
    explicit QProcessTool(std::unique_ptr<QProcess> process) : m_process(std::move(process)) {}
    ~QProcessTool() override
    {
        // The process object may be released before the program ends: leave it running on its
        // own rather than blocking here.
        if (m_process->state() != QProcess::NotRunning) {
            // Drops the connection that would call the caller's callback. From here the object
            // belongs to nobody and deletes itself when the program ends, which is why release()
            // follows.
            m_process->disconnect();
            QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), &QObject::deleteLater);
            m_process.release();
        }
    }
    [[nodiscard]] bool isRunning() const override { return m_process->state() != QProcess::NotRunning; }
    void terminate() override { m_process->terminate(); }
    void kill() override { m_process->kill(); }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace

namespace {

// Starts the program with its output read or discarded; none when it could not be launched.
std::unique_ptr<QProcess> launch(const QString& program, const QStringList& arguments, bool readOutput)
{
    // A relative name would be looked up on PATH or in the working folder.
    if (!QDir::isAbsolutePath(program))
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // Output that no one reads would otherwise pile up in the QProcess buffer.
    if (!readOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // Blocks the caller for up to two seconds. On failure the QProcess is destroyed on return,
    // before any callback is connected, so the null result is the only report.
    if (!process->waitForStarted(2000))
        return nullptr;
    return process;
}

} // namespace

bool QProcessToolRunner::isInstalled(const QString& program) const
{
    const QFileInfo file(program);
    // Folders usually carry the execute bit too, so the file check is needed as well.
    return file.isFile() && file.isExecutable();
}

std::shared_ptr<ToolProcess> QProcessToolRunner::start(const QString& program, const QStringList& arguments,
                                                       std::function<void(Exit)> finished)
{
    auto process = launch(program, arguments, false);
    if (!process)
        return nullptr;
    QProcess* raw = process.get();
    // The exit code means something only when the first field is true; after a crash that field is
    // false.
    QObject::connect(raw, &QProcess::finished, raw, [finished = std::move(finished)](int code, QProcess::ExitStatus st) {
        if (finished)
            finished({st == QProcess::NormalExit, code});
    });
    return std::make_shared<QProcessTool>(std::move(process));
}

std::shared_ptr<ToolProcess> QProcessToolRunner::startReadingOutput(const QString& program, const QStringList& arguments,
                                                                    std::function<void(Exit, QByteArray)> finished)
{
    auto process = launch(program, arguments, true);
    if (!process)
        return nullptr;
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::finished, raw,
                     [raw, finished = std::move(finished)](int code, QProcess::ExitStatus st) {
                         // QProcess has collected the output while the program ran, so the
                         // callback gets all of it in one piece, whatever the exit status.
                         if (finished)
                             finished({st == QProcess::NormalExit, code}, raw->readAllStandardOutput());
                     });
    return std::make_shared<QProcessTool>(std::move(process));
}
