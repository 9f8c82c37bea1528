#include "dictationinsertfixture.h"

#include "ai/dictationpolishservice.h"
#include "ai/speculativepolishcache.h"
#include "settings/userpreferences.h"
#include "support/asynctest.h"

#include <QCoreApplication>

namespace {

// Answers every polish with a fixed result and records what it was asked.
class ScriptedPolish : public DictationPolishService
{
public:
    std::optional<QString> answer;
    QStringList texts;
    QList<double> timeouts;
    QList<QStringList> vocabularies;

    QCoro::Task<std::optional<QString>> polish(QString transcript, double timeoutSeconds, QStringList vocabulary,
                                               VibeTone, PolishIntensity, CancellationRef) override
    {
        texts << transcript;
        timeouts << timeoutSeconds;
        vocabularies << vocabulary;
        co_return answer;
    }
};

class DictationPolishTest : public DictationInsertTest
{
protected:
    void SetUp() override
    {
        DictationInsertTest::SetUp();
        (void)dc();
        dc().dictationServices().dictationPolish = polisher;
        dc().dictationServices().speculativePolish = cache;
        dc().preferences().setPolishIntensity(PolishIntensity::light);
    }
    PolishedDictationTranscript polish(const QString& text)
    {
        auto outcome = start(dc().polishedTranscriptIfEnabled(text, VibeTone::casual, PolishIntensity::medium));
        for (int i = 0; i < 20 && !outcome->done; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(outcome->done);
        return outcome->value.value_or(PolishedDictationTranscript{});
    }

    std::shared_ptr<ScriptedPolish> polisher = std::make_shared<ScriptedPolish>();
    QStringList primed;
    std::shared_ptr<SpeculativePolishCache> cache = std::make_shared<SpeculativePolishCache>(
        [this](QString text, double, QStringList, VibeTone, PolishIntensity, CancellationRef)
            -> QCoro::Task<std::optional<QString>> {
            primed << text;
            co_return QStringLiteral("primed result");
        });
    const QString spoken = QStringLiteral("so um this is the thing I said today");
};

TEST_F(DictationPolishTest, SpeculativeHitMissAndFailure)
{
    cache->prime(spoken, 1, {}, VibeTone::casual, PolishIntensity::medium);
    auto hit = polish(QStringLiteral("  ") + spoken + QStringLiteral("\n"));
    EXPECT_EQ(hit.text, QStringLiteral("primed result"));
    EXPECT_TRUE(hit.polished);
    EXPECT_TRUE(polisher->texts.isEmpty());

    // One character off the primed text goes to the blocking call, with the vocabulary and time-out.
    (void)vocabulary->add(QStringLiteral("Kubernetes"), VocabularyList::dictation);
    cache->prime(spoken, 1, {}, VibeTone::casual, PolishIntensity::medium);
    polisher->answer = QStringLiteral("This is the thing I said today.");
    testplatform::defaults().setValue(QStringLiteral("murnavel.dictation.polishTimeout"), 3.0);
    auto miss = polish(spoken + QStringLiteral("!"));
    EXPECT_EQ(miss.text, QStringLiteral("This is the thing I said today."));
    EXPECT_TRUE(miss.polished);
    EXPECT_EQ(polisher->texts, QStringList{spoken + QStringLiteral("!")});
    EXPECT_EQ(polisher->timeouts, QList<double>{3.0});
    EXPECT_EQ(polisher->vocabularies, QList<QStringList>{QStringList{QStringLiteral("Kubernetes")}});

    polisher->answer.reset();
    testplatform::defaults().setValue(QStringLiteral("murnavel.dictation.polishTimeout"), -2.0);
    auto failed = polish(QStringLiteral(" raw words "));
    EXPECT_EQ(failed.text, QStringLiteral(" raw words "));
    EXPECT_FALSE(failed.polished);
    EXPECT_EQ(polisher->timeouts.last(), 1.75);
}

TEST_F(DictationPolishTest, SwitchedOffOrEmptyReturnsTheTextUntouched)
{
    polisher->answer = QStringLiteral("polished");
    auto blank = polish(QStringLiteral("  \n"));
    EXPECT_EQ(blank.text, QStringLiteral("  \n"));
    EXPECT_FALSE(blank.polished);
    dc().preferences().setPolishIntensity(PolishIntensity::none);
    auto off = polish(spoken);
    EXPECT_EQ(off.text, spoken);
    EXPECT_FALSE(off.polished);
    EXPECT_TRUE(polisher->texts.isEmpty());
}

} // namespace
