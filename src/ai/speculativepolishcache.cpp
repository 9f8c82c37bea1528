/*
 * Runs one polish ahead of need and hands its result to a take of the same text. prime() swaps in
 * a fresh slot, cancels the old one and starts a detached coroutine that settles the new one;
 * take() compares keys and awaits the result. The cache, the coroutine and waiting takes share a
 * slot, so it can leave the cache while still in use.
 */
#include "ai/speculativepolishcache.h"

#include "account/resumeonce.h"
#include "ai/dictationpolishservice.h"
#include "platform/log.h"
#include "settings/graphemes.h"

namespace {

const Log& cacheLog()
{
    static const Log log(u"dictation-path");
    return log;
}

// Canonically equivalent texts are one key.
QString keyOf(const QString& text)
{
    // Only the ends are trimmed: inner white space and letter case still tell two texts apart.
    return text.trimmed().normalized(QString::NormalizationForm_C);
}

} // namespace

struct SpeculativePolishCache::Slot
{
    QString key;
    ResumeOnce<std::optional<QString>> result;
    CancellationRef cancel = std::make_shared<Cancellation>();
};

void SpeculativePolishCache::cancel(const std::shared_ptr<Slot>& slot)
{
    if (!slot)
        return;
    slot->cancel->cancel();
    slot->result.resume(std::nullopt);
}

SpeculativePolishCache::SpeculativePolishCache(PolishOperation polish) : m_polish(std::move(polish))
{
    if (!m_polish) {
        m_service = std::make_shared<DictationPolishService>();
        // Captures the service, not `this`, so a polish that outlives the cache still has its
        // service.
        m_polish = [service = m_service](QString text, double timeout, QStringList vocabulary, VibeTone tone,
                                         PolishIntensity intensity, CancellationRef cancel) {
            return service->polish(std::move(text), timeout, std::move(vocabulary), tone, intensity,
                                   std::move(cancel));
        };
    }
}

SpeculativePolishCache::~SpeculativePolishCache()
{
    cancelSlot();
}

std::optional<QString> SpeculativePolishCache::latestKey() const
{
    if (!m_slot)
        return std::nullopt;
    return m_slot->key;
}

void SpeculativePolishCache::cancelSlot()
{
    cancel(std::exchange(m_slot, nullptr));
}

void SpeculativePolishCache::reset()
{
    // Zeroed before the cancel, so the takes it wakes report 0.
    m_primeCount = 0;
    cancelSlot();
}

void SpeculativePolishCache::prime(const QString& text, double timeoutSeconds, const QStringList& vocabulary,
                                   VibeTone tone, PolishIntensity intensity)
{
    const QString key = keyOf(text);
    const int characters = Graphemes::count(key);
    // A text of 23 graphemes stops here and leaves an earlier slot untouched; 24 goes on.
    if (characters < minimumCharacters)
        return;
    if (m_slot && m_slot->key == key)
        return;
    ++m_primeCount;
    auto slot = std::make_shared<Slot>();
    slot->key = key;
    cancel(std::exchange(m_slot, slot));
    // The polish runs on its own; its result settles the slot unless a cancel settled it first.
    [](PolishOperation polish, std::shared_ptr<Slot> slot, double timeout, QStringList vocabulary, VibeTone tone,
       PolishIntensity intensity) -> QCoro::Task<> {
        // The inputs are parameters, not captures: the frame keeps its own copies, while the
        // closure is gone after the call.
        std::optional<QString> value;
        try {
            value = co_await polish(slot->key, timeout, vocabulary, tone, intensity, slot->cancel);
        } catch (...) {
            // A failed polish still has to settle the slot, or a waiting take would never resume.
            value.reset();
        }
        slot->result.resume(slot->cancel->isCancelled() ? std::nullopt : value);
    }(m_polish, slot, timeoutSeconds, vocabulary, tone, intensity);
    cacheLog().info(u"speculative polish: primed (%1 chars, #%2)", {pub(characters), pub(m_primeCount)});
}

QCoro::Task<std::pair<std::optional<QString>, int>> SpeculativePolishCache::take(QString text)
{
    const QString key = keyOf(text);
    if (!m_slot || m_slot->key != key)
        co_return std::pair<std::optional<QString>, int>(std::nullopt, m_primeCount);
    const auto awaited = m_slot;
    std::optional<QString> value = co_await awaited->result;
    // A prime during the wait may have put a newer slot here, which must stay.
    if (m_slot == awaited)
        m_slot.reset();
    co_return std::pair<std::optional<QString>, int>(value, m_primeCount);
}
