#pragma once

#include "ai/cancellation.h"
#include "settings/vibe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// Turns a raw transcript into a cleaned-up one with an AI model: with the user's personal
// Anthropic key through the Messages API (the prompt built here), else through the cloud
// proxy's "/v1/polish". A result is accepted only when it is plausibly a cleaned version of
// the input (length and shared words); otherwise, and on every failure, there is no result.
// Never throws; every failure is logged ("dictation-path", response bodies and cloud-client
// errors in "dictation-path-body"), with no user text in the clear.
//
// The time-out bounds the whole call on both routes. No mutable state: calls run side by side.
class DictationPolishService
{
public:
    static constexpr QStringView model = u"claude-haiku-4-5";
    static constexpr int maxTokens = 2048;
    static constexpr double defaultTimeoutSeconds = 1.75;
    static constexpr int vocabularyLimit = 40;

    virtual ~DictationPolishService() = default;

    // `cancel` aborts the request in flight (no result then).
    virtual QCoro::Task<std::optional<QString>> polish(QString transcript, double timeoutSeconds,
                                                       QStringList vocabulary, VibeTone tone,
                                                       PolishIntensity intensity, CancellationRef cancel = {});

    [[nodiscard]] static QString basePrompt();
    [[nodiscard]] static QString systemPrompt(const QStringList& vocabulary, VibeTone tone, PolishIntensity intensity);
    [[nodiscard]] static QString vocabularySection(const QStringList& vocabulary);
    [[nodiscard]] static bool isPlausible(const QString& polished, const QString& raw);
    [[nodiscard]] static bool sharesVocabulary(const QString& polished, const QString& raw, PolishIntensity intensity);
    [[nodiscard]] static QStringList words(const QString& text);
    [[nodiscard]] static QString bodyPreview(const QByteArray& body);

private:
    QCoro::Task<std::optional<QString>> polishViaAnthropic(QString text, QString apiKey, double timeoutSeconds,
                                                           QStringList vocabulary, VibeTone tone,
                                                           PolishIntensity intensity, CancellationRef cancel);
    QCoro::Task<std::optional<QString>> polishViaProxy(QString text, double timeoutSeconds, QStringList vocabulary,
                                                       VibeTone tone, PolishIntensity intensity);
};
