/*
 * Asks the on-device language model for the words likely to follow a text fragment and turns its
 * free-form reply into at most three clean words. suggestThreeNextWords trims the fragment and
 * hands it to suggest, which builds the prompt, times the request and gives the returned text to
 * parseThreeLines. The answer travels back through the callbacks, and its latency is logged on the
 * way. Where the model is not asked, an empty answer is queued on the event loop.
 */
#include "prediction/foundationmodelsnextwordservice.h"

#include "prediction/wordcharacters.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ondevicelanguagemodel.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>

namespace {

const Log predictLog(u"predict");

// Needs a live QCoreApplication, whose thread runs the work from its event loop. A caller on that
// thread gets control back before its reply runs, even when there is nothing to wait for.
void later(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

namespace FoundationModelsNextWordService {

void suggestThreeNextWords(const QString& fragment, qsizetype contextWordCount, std::function<void(Answer)> reply)
{
    const QString trimmed = fragment.trimmed();
    // Checked here because suggest fetches the service without asking whether one is installed.
    if (trimmed.isEmpty() || !platform::isInstalled<OnDeviceLanguageModel>()) {
        later([reply = std::move(reply)] { reply({}); });
        return;
    }
    FoundationModelsNextWordRunner::suggest(trimmed, [reply = std::move(reply), contextWordCount](Answer answer) {
        predictLog.info(u"[predict] nextword latency=%1ms context_words=%2",
                        {pub(answer.latencyMs), pub(qint64(contextWordCount))});
        reply(std::move(answer));
    });
}

} // namespace FoundationModelsNextWordService

namespace FoundationModelsNextWordRunner {

// The format asked for is the one parseThreeLines accepts; a reply that strays from it loses lines
// there.
QString prompt(const QString& fragment)
{
    return QStringLiteral("You suggest exactly three likely next words that naturally continue English text.\n"
                          "Output ONLY those words, one per line. No numbers, bullets, punctuation, quotes, or "
                          "explanation.\nEach line must be a single word token (letters/digits/apostrophe only).\n\n"
                          "Given this text fragment: \"")
           + fragment
           + QStringLiteral("\"\n\nSuggest the three most likely next words. Return as plain words separated by "
                            "newlines, no punctuation, no explanation.");
}

void suggest(const QString& fragment, std::function<void(FoundationModelsNextWordService::Answer)> reply)
{
    OnDeviceLanguageModel& model = platform::service<OnDeviceLanguageModel>();
    if (!model.isAvailable()) {
        later([reply = std::move(reply)] { reply({}); });
        return;
    }
    const auto started = platform::service<Clock>().monotonic();
    model.respond(prompt(fragment), OnDeviceLanguageModel::GenerationOptions{},
                  [reply = std::move(reply), started](std::optional<QString> text) {
                      const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   platform::service<Clock>().monotonic() - started)
                                                   .count();
                      // A request that yields no text still reports the time it took.
                      if (!text) {
                          reply({{}, elapsedMs});
                          return;
                      }
                      reply({parseThreeLines(text->trimmed()), elapsedMs});
                  });
}

// Takes the first word of each line and drops the line if that word holds a forbidden character.
// The lines "the", "The", "to be", "- x", "of" give "the", "to", "of": "The" repeats a word, and
// "-" is not allowed.
QStringList parseThreeLines(const QString& text)
{
    QStringList taken;
    QSet<QString> seen;
    QStringList lines;
    QString line;
    for (const QChar c : text) {
        if (wordchars::isLineBreakScalar(c.unicode())) {
            lines.append(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    // The last line has no break after it, so the loop has not stored it yet.
    lines.append(line);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& raw : lines) {
        if (raw.isEmpty())
            continue;
        const QString token = raw.trimmed().split(whitespace, Qt::SkipEmptyParts).value(0).trimmed();
        if (token.isEmpty())
            continue;
        bool allowed = true;
        // Checked by code point, so a letter stored as a surrogate pair passes as one letter.
        for (uint c : token.toUcs4())
            allowed = allowed && (QChar::isLetterOrNumber(c) || c == U'\'' || c == U'\u2019');
        if (!allowed)
            continue;
        const QString lowered = token.toLower();
        if (seen.contains(lowered))
            continue;
        seen.insert(lowered);
        taken.append(token);
        if (taken.size() == 3)
            break;
    }
    return taken;
}

} // namespace FoundationModelsNextWordRunner
