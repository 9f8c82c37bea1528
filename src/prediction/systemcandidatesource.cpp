#include "prediction/systemcandidatesource.h"

#include "prediction/modelfallback.h"

#include "platform/clock.h"
#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace SystemCandidateSource {

namespace {

void onMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

void OneShot::resume(const QStringList& words)
{
    std::function<void(QStringList)> continuation;
    {
        std::lock_guard lock(m_lock);
        continuation = std::move(m_continuation);
        m_continuation = nullptr;
    }
    if (continuation)
        onMainThread([continuation = std::move(continuation), words] { continuation(words); });
}

void candidates(const QString& textBeforeCaret, std::function<void(QStringList)> reply)
{
    if (textBeforeCaret.trimmed().isEmpty() || !platform::isInstalled<SpellChecker>()) {
        onMainThread([reply = std::move(reply)] { reply({}); });
        return;
    }
    auto oneShot = std::make_shared<OneShot>(std::move(reply));
    platform::service<SpellChecker>().requestCandidates(textBeforeCaret,
                                                        [oneShot](QStringList words) { oneShot->resume(words); });
    platform::service<Clock>().singleShot(timeout, QCoreApplication::instance(), [oneShot] { oneShot->resume({}); });
}

void prewarm()
{
    if (platform::isInstalled<SpellChecker>())
        shareSeedRanks(platform::service<SpellChecker>());
    candidates(QStringLiteral("Hello wor"), [](const QStringList&) {});
}

void shareSeedRanks(SpellChecker& checker)
{
    static SpellChecker* shared = nullptr;
    if (shared == &checker)
        return;
    shared = &checker;
    // Never loads the seeds on this thread: the ranks follow when the warm-up has them.
    ModelFallback::whenSeedsReady([target = &checker] {
        if (platform::isInstalled<SpellChecker>() && &platform::service<SpellChecker>() == target)
            target->setCompletionRanks(ModelFallback::bundleNgrams().unigramRankMap());
    });
}

} // namespace SystemCandidateSource
