#pragma once

#include "ai/cancellation.h"
#include "settings/vibe.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DictationPolishService;

// The one speculative polish of a dictation in progress: while the user still speaks, the
// pipeline primes the transcript so far; when the dictation ends, take() of the final
// transcript gets that polish if the text is the same (trimmed, canonically equivalent).
//
// One slot: a key and a shared result that any number of takes may await. A newer prime and
// reset() cancel the polish in the slot (its request is aborted; waiting takes get nothing).
// Main thread only; the polish itself runs as its own coroutine.
class SpeculativePolishCache
{
public:
    using PolishOperation = std::function<QCoro::Task<std::optional<QString>>(
        QString text, double timeoutSeconds, QStringList vocabulary, VibeTone tone, PolishIntensity intensity,
        CancellationRef cancel)>;
    static constexpr int minimumCharacters = 24;

    // Without an operation the cache polishes with its own DictationPolishService.
    explicit SpeculativePolishCache(PolishOperation polish = {});
    ~SpeculativePolishCache();

    void reset();
    void prime(const QString& text, double timeoutSeconds, const QStringList& vocabulary, VibeTone tone,
               PolishIntensity intensity);
    // The polished text (or none) and the number of polishes started since the last reset.
    QCoro::Task<std::pair<std::optional<QString>, int>> take(QString text);

    [[nodiscard]] int primeCount() const { return m_primeCount; }
    [[nodiscard]] std::optional<QString> latestKey() const;

private:
    struct Slot;
    void cancelSlot();
    // Cancels a slot that is no longer held. Its waiting takes resume at once and read the
    // cache's state, so callers change the state first.
    static void cancel(const std::shared_ptr<Slot>& slot);

    std::shared_ptr<DictationPolishService> m_service;
    PolishOperation m_polish;
    std::shared_ptr<Slot> m_slot;
    int m_primeCount = 0;
};
