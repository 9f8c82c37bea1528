#pragma once

#include "modelfallbackfixture.h"

#include "support/fakes/platform/fakeondevicelanguagemodel.h"
#include "platform/service.h"
#include "prediction/predictionengine.h"
#include "settings/userpreferences.h"
#include "vocabulary/vocabularystore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A system spell checker the test answers by hand, one request at a time.
struct HandSystemCandidates
{
    QStringList texts;
    QList<std::function<void(QStringList)>> replies;

    PredictionEngine::SystemCandidateProvider provider()
    {
        return [this](const QString& text, std::function<void(QStringList)> reply) {
            texts.append(text);
            replies.append(std::move(reply));
        };
    }
    void answerLast(const QStringList& words) { replies.last()(words); }
};

// An engine on a fresh word model with small seeds, a fresh dictionary, a hand-answered system
// checker and an available on-device model that also answers by hand.
class PredictionEngineTest : public ModelFallbackTest
{
protected:
    void SetUp() override
    {
        ModelFallbackTest::SetUp();
        useSeeds(R"({"unigrams": ["the", "they", "then", "there", "this", "that", "end", "way", "again"],
            "bigrams": {"the": ["end", "way", "best"], "you": ["are", "can"], "meet": ["again", "you"],
                        "again": ["soon"], "go": ["home"]},
            "trigrams": {}})");
        VocabularyStore::resetSharedForTesting();
        model = std::make_shared<FakeOnDeviceLanguageModel>(true);
        platform::install<OnDeviceLanguageModel>(model);
        preferences = std::make_unique<UserPreferences>(testplatform::defaults());
        engine = std::make_unique<PredictionEngine>(*preferences, system.provider(), 0.04);
        QObject::connect(engine.get(), &PredictionEngine::willChange, [this] { ++changeSignals; });
    }
    void TearDown() override
    {
        engine.reset();
        VocabularyStore::resetSharedForTesting();
        ModelFallbackTest::TearDown();
    }

    static void drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static void advance(int ms)
    {
        testplatform::clock().advance(std::chrono::milliseconds(ms));
        drain();
    }
    // Waits for work that comes back from a worker thread, at most 5 s.
    template <class Condition>
    static void waitFor(Condition condition)
    {
        QDeadlineTimer deadline(5000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(condition());
    }
    void refreshAtEnd(const QString& text, PredictionCompositionSnapshot composition = {})
    {
        engine->refresh(TypingContext::atEnd(text), composition);
    }

    HandSystemCandidates system;
    std::shared_ptr<FakeOnDeviceLanguageModel> model;
    std::unique_ptr<UserPreferences> preferences;
    std::unique_ptr<PredictionEngine> engine;
    int changeSignals = 0;
};
