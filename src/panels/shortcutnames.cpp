/*
 * Runs the shortcuts tool once per object and hands its output over as a sorted list. The
 * constructor launches the tool and arms a timer; the tool's end, a failed launch and the time-out
 * all lead to finish(). A set m_done means that the answer is still owed.
 */
#include "panels/shortcutnames.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/toolrunner.h"

#include <QPointer>

#include <algorithm>

namespace {

const Log& namesLog()
{
    static const Log log(u"shortcuts");
    return log;
}

} // namespace

ShortcutNames::ShortcutNames(ToolRunner& tools, Options options, std::function<void(QStringList)> done,
                             QObject* parent)
    : QObject(parent), m_done(std::move(done))
{
    // The tool's callback can outlive this object, so it checks a guarded pointer before calling
    // finish().
    QPointer<ShortcutNames> self(this);
    m_process = tools.startReadingOutput(options.tool, {QStringLiteral("list")},
                                         [self](ToolRunner::Exit, QByteArray output) {
                                             if (self)
                                                 self->finish(parse(output));
                                         });
    if (!m_process) {
        // Answered on the next turn, as a listing that ran would be.
        QMetaObject::invokeMethod(this, [this] { finish({}); }, Qt::QueuedConnection);
        return;
    }
    m_timeout = platform::service<Clock>().createTimer();
    m_timeout->setSingleShot(true);
    connect(m_timeout.get(), &Timer::timeout, this, [this] {
        namesLog().info(u"shortcuts list did not answer in time and was stopped", {});
        finish({});
    });
    m_timeout->start(options.timeout);
}

ShortcutNames::~ShortcutNames()
{
    // A tool that reports its end at once must not reach a caller that is going away.
    m_done = nullptr;
    if (m_process && m_process->isRunning())
        m_process->kill();
}

void ShortcutNames::finish(QStringList names)
{
    // The first outcome clears m_done, so a later time-out or exit stops here.
    if (!m_done)
        return;
    if (m_timeout)
        m_timeout->stop();
    if (m_process && m_process->isRunning())
        m_process->kill();
    auto done = std::move(m_done);
    // Cleared before the call, because a moved-from std::function has no specified state. No
    // member is touched after done().
    m_done = nullptr;
    done(std::move(names));
}

QStringList ShortcutNames::parse(const QByteArray& output)
{
    QStringList names = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    // QString's own order compares UTF-16 units, which would put U+1F600 (first unit D83D) before
    // U+FF21; by code point it comes after.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto ua = a.toUcs4();
        const auto ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    return names;
}
