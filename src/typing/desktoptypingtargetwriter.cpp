#include "typing/desktoptypingtargetwriter.h"

#include "platform/focusedfield/focusedappreader.h"
#include "platform/keyeventposter.h"
#include "platform/service.h"

#include <QTextBoundaryFinder>
#include <QThread>

#include <variant>

namespace {
AXElementRef focusedElement(FocusedAppReader& reader)
{
    auto result = reader.bestTypingContextPair();
    const auto* pair = std::get_if<TypingContextPair>(&result);
    return pair ? pair->element : AXElementRef();
}

bool postText(const QString& text, quint64 flags)
{
    auto& poster = platform::service<KeyEventPoster>();
    if (!poster.postUnicodeText(text, flags, true, std::nullopt))
        return false;
    poster.postUnicodeText(text, flags, false, std::nullopt);
    return true;
}

bool postCode(quint16 code, quint64 flags)
{
    auto& poster = platform::service<KeyEventPoster>();
    if (!poster.postKeyCode(code, flags, true, std::nullopt))
        return false;
    poster.postKeyCode(code, flags, false, std::nullopt);
    return true;
}
} // namespace

DesktopTypingTargetWriter::DesktopTypingTargetWriter(FocusedAppReader& reader,
                                                     std::function<void(std::chrono::microseconds)> pause)
    : m_reader(reader), m_pause(std::move(pause))
{
}

bool DesktopTypingTargetWriter::insertPlainTextAtCaretVerified(const QString& text)
{
    const AXElementRef element = focusedElement(m_reader);
    return element && m_reader.insertPlainTextAtCaretVerified(element, text);
}

bool DesktopTypingTargetWriter::replacePartialWordAtCaret(const QString& partial, const QString& replacement)
{
    const AXElementRef element = focusedElement(m_reader);
    return element && m_reader.replacePartialWordAtCaret(element, partial, replacement);
}

QString DesktopTypingTargetWriter::liveSelectedPlainText()
{
    const AXElementRef element = focusedElement(m_reader);
    return element ? m_reader.liveSelectedPlainText(element) : QString();
}

std::optional<QStringList> DesktopTypingTargetWriter::domClassesUpward()
{
    return std::nullopt;
}

bool DesktopTypingTargetWriter::typeUnicodeText(const QString& text, quint64 flags)
{
    // Runs of text as Unicode events; line breaks and tabs as their keys, which fields act on.
    QString run;
    const auto flush = [&] {
        const bool ok = run.isEmpty() || postText(run, flags);
        run.clear();
        return ok;
    };
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            if (!flush() || !postCode(c == u'\t' ? 48 : 36, flags))
                return false;
        } else {
            run.append(c);
        }
    }
    return flush();
}

bool DesktopTypingTargetWriter::typeTextPaced(const QString& text, quint64 flags, std::chrono::microseconds gap)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    bool first = true;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (!first) {
            if (m_pause)
                m_pause(gap);
            else
                QThread::usleep(static_cast<unsigned long>(gap.count()));
        }
        first = false;
        if (!typeUnicodeText(text.mid(start, end - start), flags))
            return false;
        start = end;
    }
    return true;
}
