#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Three likely next words from the system's on-device language model, where there is one
// (the platform's OnDeviceLanguageModel; never on Linux today).
namespace FoundationModelsNextWordService {

struct Answer
{
    QStringList words; // at most 3
    qint64 latencyMs = 0;
    friend bool operator==(const Answer&, const Answer&) = default;
};

// `reply` gets the answer on the main thread (for an empty fragment or an unavailable model:
// no words, latency 0, delivered without asking the model).
void suggestThreeNextWords(const QString& fragment, qsizetype contextWordCount, std::function<void(Answer)> reply);

} // namespace FoundationModelsNextWordService

// The one path to the model: builds the prompt, sends it on the model's session and parses
// the answer.
namespace FoundationModelsNextWordRunner {

[[nodiscard]] QString prompt(const QString& fragment);
void suggest(const QString& fragment, std::function<void(FoundationModelsNextWordService::Answer)> reply);
[[nodiscard]] QStringList parseThreeLines(const QString& text);

} // namespace FoundationModelsNextWordRunner
