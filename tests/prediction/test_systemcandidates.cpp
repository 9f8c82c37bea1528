#include "predictionenginefixture.h"

#include "platform/linux/hunspellspellchecker.h"
#include "platform/linux/unavailableondevicelanguagemodel.h"
#include "prediction/foundationmodelsnextwordservice.h"
#include "prediction/predictiontierprobe.h"
#include "prediction/systemcandidaterace.h"
#include "prediction/systemcandidatesource.h"
#include "platform/spellchecker.h"

#include <QFileInfo>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Answer
{
    std::optional<QStringList> words;
    int calls = 0;
    std::function<void(QStringList)> receiver()
    {
        return [this](QStringList list) {
            ++calls;
            words = std::move(list);
        };
    }
};

} // namespace

TEST(SystemCandidateSource, AnswerWithinTheTimeOutOtherwiseEmpty)
{
    FakeSpellChecker& checker = testplatform::spellChecker();

    Answer answered;
    const int timers = testplatform::clock().activeTimerCount();
    SystemCandidateSource::candidates(QStringLiteral("Hello wor"), answered.receiver());
    ASSERT_EQ(checker.pendingCandidateTexts(), QStringList{QStringLiteral("Hello wor")});
    EXPECT_EQ(testplatform::clock().activeTimerCount(), timers + 1);
    // Most common first, as a checker hands them over.
    checker.answerCandidates({QStringLiteral("work"), QStringLiteral("world")});
    EXPECT_EQ(answered.calls, 0) << "delivered on the main thread's next turn, not inside the callback";
    drain();
    EXPECT_EQ(answered.words, (QStringList{QStringLiteral("work"), QStringLiteral("world")}));
    EXPECT_EQ(testplatform::clock().activeTimerCount(), timers) << "the answer stops the time-out";
    testplatform::clock().advance(std::chrono::milliseconds(400));
    drain();
    EXPECT_EQ(answered.calls, 1);

    Answer late;
    SystemCandidateSource::candidates(QStringLiteral("Hello wor"), late.receiver());
    testplatform::clock().advance(std::chrono::milliseconds(349));
    drain();
    EXPECT_EQ(late.calls, 0);
    testplatform::clock().advance(std::chrono::milliseconds(1));
    drain();
    EXPECT_EQ(late.words, QStringList{});
    checker.answerCandidates({QStringLiteral("world")});
    drain();
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.words, QStringList{});

    Answer blank;
    const int asked = checker.candidateRequestCount();
    SystemCandidateSource::candidates(QStringLiteral(" \n\t "), blank.receiver());
    EXPECT_EQ(blank.calls, 0);
    drain();
    EXPECT_EQ(blank.words, QStringList{});
    EXPECT_EQ(checker.candidateRequestCount(), asked);
}

TEST(SystemCandidateSource, CallbackAndTimeOutFromTwoThreadsResumeOnce)
{
    for (int round = 0; round < 50; ++round) {
        Answer answer;
        auto oneShot = std::make_shared<SystemCandidateSource::OneShot>(answer.receiver());
        std::thread checkerThread([oneShot] { oneShot->resume({QStringLiteral("checker")}); });
        oneShot->resume({});
        checkerThread.join();
        drain();
        ASSERT_EQ(answer.calls, 1);
    }
}

TEST(SystemCandidateRace, FirstToFinishDecides)
{
    const auto outcomeOf = [](bool sourceFirst) {
        std::function<void(QStringList)> finishSource;
        std::function<void()> finishDeadline;
        bool deadlineCancelled = false;
        std::optional<SystemCandidateRace::Outcome> outcome;
        int outcomes = 0;
        SystemCandidateRace::run([&](auto finish) { finishSource = finish; },
                                 [&](auto finish) -> std::function<void()> {
                                     finishDeadline = finish;
                                     return [&] { deadlineCancelled = true; };
                                 },
                                 [&](SystemCandidateRace::Outcome o) {
                                     outcome = o;
                                     ++outcomes;
                                 });
        if (sourceFirst) {
            finishSource({QStringLiteral("a")});
            finishDeadline();
        } else {
            finishDeadline();
            finishSource({QStringLiteral("late")});
        }
        EXPECT_EQ(outcomes, 1);
        if (sourceFirst)
            EXPECT_TRUE(deadlineCancelled) << "the losing deadline is stopped";
        return outcome.value();
    };
    EXPECT_EQ(outcomeOf(true), SystemCandidateRace::Outcome::answered({QStringLiteral("a")}));
    EXPECT_EQ(outcomeOf(false), SystemCandidateRace::Outcome::missed());
    EXPECT_NE(SystemCandidateRace::Outcome::answered({}), SystemCandidateRace::Outcome::missed());
}

// The engine's default provider with the fake checker: the 0.04 s race against the real source.
TEST_F(PredictionEngineTest, DefaultProviderRacesTheCheckerAgainstThePaintDeadline)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    PredictionEngine live(*preferences);
    live.refresh(TypingContext::atEnd(QStringLiteral("we meet ")), {});
    ASSERT_EQ(checker.pendingCandidateTexts(), QStringList{QStringLiteral("we meet ")});
    checker.answerCandidates({QStringLiteral("tomorrow")});
    drain();
    EXPECT_EQ(live.result().words.value(0), QStringLiteral("tomorrow"));

    live.refresh(TypingContext::atEnd(QStringLiteral("go ")), {});
    testplatform::clock().advance(std::chrono::milliseconds(40));
    drain();
    EXPECT_EQ(live.deadlineMissCount(), 1);
    const QStringList local = live.result().words;
    checker.answerCandidates({QStringLiteral("later")});
    drain();
    EXPECT_EQ(live.result().words, local);
    EXPECT_EQ(live.systemAnswers().size(), 1);
}

TEST(HunspellCompletions, PrefixIndexRankedBySeedFrequency)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    checker.setCompletionRanks({{QStringLiteral("their"), 0}, {QStringLiteral("there"), 1}, {QStringLiteral("these"), 2}});
    checker.waitForCompletionIndex();
    const QStringList completions = checker.completions(QStringLiteral("The"), 5);
    ASSERT_EQ(completions.size(), 5);
    EXPECT_EQ(completions.mid(0, 3), (QStringList{QStringLiteral("Their"), QStringLiteral("There"), QStringLiteral("These")}));
    EXPECT_TRUE(checker.completions(QStringLiteral("qzxv"), 5).isEmpty());
    // One- and two-letter prefixes come from the ranked tops built with the index.
    EXPECT_EQ(checker.completions(QStringLiteral("th"), 3),
              (QStringList{QStringLiteral("their"), QStringLiteral("there"), QStringLiteral("these")}));
    EXPECT_EQ(checker.completions(QStringLiteral("t"), 40).size(), 40);
    // A stem the dictionary lists only capitalised but accepts in lower case is an ordinary
    // word; a name keeps its capital.
    const QStringList is = checker.completions(QStringLiteral("is"), 1000);
    EXPECT_TRUE(is.contains(QStringLiteral("is")));
    EXPECT_FALSE(is.contains(QStringLiteral("Is")));
    EXPECT_TRUE(checker.completions(QStringLiteral("lond"), 1000).contains(QStringLiteral("London")));

    std::promise<QStringList> promise;
    auto future = promise.get_future();
    checker.requestCandidates(QStringLiteral("see you over the"), [&promise](QStringList words) {
        promise.set_value(std::move(words));
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get().value(0), QStringLiteral("their"));
}

// Guesses are kept for words asked again; a taught or forgotten word must still change them.
TEST(HunspellGuesses, FollowTheWordsTaughtAndForgotten)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    const QString typed = QStringLiteral("zorblax");
    const QString taught = QStringLiteral("zorblak");
    const QStringList before = checker.guesses(typed);
    ASSERT_FALSE(before.contains(taught));
    EXPECT_EQ(checker.guesses(typed), before);

    checker.learnWord(taught);
    EXPECT_TRUE(checker.guesses(typed).contains(taught));
    checker.unlearnWord(taught);
    EXPECT_EQ(checker.guesses(typed), before);
}

// The launch hands the checker a rank source, not a map: it is called on the checker's worker,
// once, for the one index build.
TEST(HunspellCompletions, RankSourceIsReadOnTheWorkerForTheOneBuild)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    auto calls = std::make_shared<std::atomic_int>(0);
    auto onCaller = std::make_shared<std::atomic_bool>(false);
    const auto caller = std::this_thread::get_id();
    checker.setCompletionRankSource([calls, onCaller, caller] {
        ++*calls;
        if (std::this_thread::get_id() == caller)
            *onCaller = true;
        return QHash<QString, qint64>{{QStringLiteral("these"), 0}, {QStringLiteral("there"), 1}};
    });
    checker.waitForCompletionIndex();
    EXPECT_EQ(checker.completions(QStringLiteral("the"), 2), (QStringList{QStringLiteral("these"), QStringLiteral("there")}));
    EXPECT_EQ(*calls, 1);
    EXPECT_FALSE(*onCaller);
}

// A word the index completes is answered at once on the asking thread; a word nothing
// completes goes to the worker for hunspell's guesses; and after new ranks the answer waits
// for the index built from them.
TEST(HunspellCompletions, CandidatesAnswerAtOnceFromTheCurrentIndexOnly)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    checker.setCompletionRanks({{QStringLiteral("their"), 0}, {QStringLiteral("there"), 1}});
    checker.waitForCompletionIndex();
    const auto ask = [&checker](const QString& text) {
        auto promise = std::make_shared<std::promise<std::pair<QStringList, std::thread::id>>>();
        auto future = promise->get_future();
        checker.requestCandidates(text, [promise](QStringList words) {
            promise->set_value({std::move(words), std::this_thread::get_id()});
        });
        return future;
    };
    const auto caller = std::this_thread::get_id();

    auto completed = ask(QStringLiteral("see you over the"));
    ASSERT_EQ(completed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto [words, thread] = completed.get();
    EXPECT_EQ(words.mid(0, 2), (QStringList{QStringLiteral("their"), QStringLiteral("there")}));
    EXPECT_EQ(thread, caller);

    auto guessed = ask(QStringLiteral("see you becuase"));
    ASSERT_EQ(guessed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [guesses, guessThread] = guessed.get();
    EXPECT_TRUE(guesses.contains(QStringLiteral("because"))) << guesses.join(u',').toStdString();
    EXPECT_NE(guessThread, caller);

    // New ranks: the next answer comes from the index built from them, not the old one.
    checker.setCompletionRanks({{QStringLiteral("these"), 0}, {QStringLiteral("theme"), 1}});
    auto reranked = ask(QStringLiteral("see you over the"));
    ASSERT_EQ(reranked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reranked.get().first.mid(0, 2), (QStringList{QStringLiteral("these"), QStringLiteral("theme")}));
}

// Possessives are words of their own: the stem's is offered once the stem, or the stem and its
// apostrophe, is typed, when the dictionary lets the stem take one, in the apostrophe typed.
// Names are told from words the dictionary also knows in lower case.
TEST(HunspellCompletions, PossessivesOfStemsAndNames)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    checker.setCompletionRanks({{QStringLiteral("paper"), 0}, {QStringLiteral("papers"), 1}});
    checker.waitForCompletionIndex();
    const struct
    {
        const char* typed;
        const char* possessive; // "" when none is offered
    } rows[] = {
        {"Kennedy'", "Kennedy's"}, {"kennedy'", "Kennedy's"}, {"Kennedy's", "Kennedy's"}, {"Kennedy", "Kennedy's"},
        {"paper'", "paper's"}, {"Paper'", "Paper's"}, {"paper\u2019", "paper\u2019s"}, {"paper's", "paper's"},
        {"don'", "don's"}, {"paper'x", ""}, {"'s", ""}, {"qzxv'", ""}, {"quickly'", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const QStringList words = checker.completions(QString::fromUtf8(row.typed), SpellChecker::candidatePool);
        const QString possessive = QString::fromUtf8(row.possessive);
        if (possessive.isEmpty()) {
            for (const QString& word : words)
                EXPECT_FALSE(word.endsWith(QStringLiteral("'s")) || word.endsWith(QStringLiteral("\u2019s"))) << word.toStdString();
        } else {
            EXPECT_TRUE(words.contains(possessive)) << words.join(u',').toStdString();
        }
    }
    // Words the index holds come first: "don't" before "don's".
    EXPECT_EQ(checker.completions(QStringLiteral("don'"), 5), (QStringList{QStringLiteral("don't"), QStringLiteral("don's")}));
    // A full pool has no room for one: the common completions stay.
    EXPECT_EQ(checker.completions(QStringLiteral("paper"), 2), (QStringList{QStringLiteral("paper"), QStringLiteral("papers")}));

    EXPECT_TRUE(checker.isName(QStringLiteral("Kennedy")));
    EXPECT_TRUE(checker.isName(QStringLiteral("london")));
    EXPECT_FALSE(checker.isName(QStringLiteral("Paper")));
    EXPECT_FALSE(checker.isName(QStringLiteral("May"))) << "also a word in lower case";
    EXPECT_FALSE(checker.isName(QStringLiteral("Qzxv")));
}

TEST_F(PredictionEngineTest, TierProbeRowsInOrderAndRewriteNotConfigured)
{
    testplatform::spellChecker().addDictionaryWords({QStringLiteral("school"), QStringLiteral("schedule")});
    std::optional<QList<PredictionTierProbe::TierStatus>> rows;
    PredictionTierProbe::probeAll(nullptr, [&](QList<PredictionTierProbe::TierStatus> r) { rows = std::move(r); });
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ(rows->at(0).id, QStringLiteral("spell"));
    EXPECT_TRUE(rows->at(0).ok);
    EXPECT_EQ(rows->at(0).detail, QStringLiteral("school, schedule"));
    EXPECT_EQ(rows->at(1), (PredictionTierProbe::TierStatus{QStringLiteral("rewrite"),
                                                            QStringLiteral("Cloud rewrite (/v1/rewrite)"), false, 0,
                                                            QStringLiteral("Rewrite engine not configured")}));
    EXPECT_EQ(rows->at(2).id, QStringLiteral("fallback"));
    EXPECT_TRUE(rows->at(2).ok);
    EXPECT_EQ(rows->at(2).title, QStringLiteral("On-device word hints (trigram + backoff)"));
}

TEST_F(PredictionEngineTest, TierProbeRewriteRows)
{
    struct Rewriter : RewriteTierCalls
    {
        RewriteTierCalls::Outcome outcome;
        QString usedKey;
        bool viaProxy = false;
        void rewriteWithAnthropic(const QString&, RewriteKind, const QString& key, std::function<void(Outcome)> done) override
        {
            usedKey = key;
            done(outcome);
        }
        void rewriteWithProxy(const QString&, RewriteKind, std::function<void(Outcome)> done) override
        {
            viaProxy = true;
            done(outcome);
        }
    } rewriter;
    const auto rewriteRow = [&] {
        std::optional<PredictionTierProbe::TierStatus> row;
        PredictionTierProbe::probeAll(&rewriter, [&](auto rows) { row = rows.at(1); });
        return row.value();
    };
    rewriter.outcome = {QString(200, u'x'), {}};
    auto row = rewriteRow();
    EXPECT_TRUE(rewriter.viaProxy);
    EXPECT_TRUE(row.ok);
    EXPECT_EQ(row.detail, QString(80, u'x'));

    rewriter.outcome = {QStringLiteral("   "), {}};
    row = rewriteRow();
    EXPECT_FALSE(row.ok);
    EXPECT_EQ(row.detail, QStringLiteral("empty"));

    testplatform::environment().set(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("bad-key"));
    rewriter.outcome = {std::nullopt, QStringLiteral("The API key was rejected.")};
    row = rewriteRow();
    EXPECT_EQ(rewriter.usedKey, QStringLiteral("bad-key"));
    EXPECT_EQ(row.title, QStringLiteral("Anthropic rewrite (BYOK)"));
    EXPECT_FALSE(row.ok);
    EXPECT_EQ(row.detail, QStringLiteral("The API key was rejected."));
}

TEST_F(PredictionEngineTest, OnDeviceNextWordsAnswerEmptyWithoutAModelOrAFragment)
{
    std::optional<FoundationModelsNextWordService::Answer> answer;
    const auto receive = [&](FoundationModelsNextWordService::Answer a) { answer = std::move(a); };

    FoundationModelsNextWordService::suggestThreeNextWords(QStringLiteral("  \n"), 0, receive);
    drain();
    EXPECT_EQ(answer, FoundationModelsNextWordService::Answer{});
    EXPECT_EQ(model->requestCount(), 0);

    answer.reset();
    FoundationModelsNextWordService::suggestThreeNextWords(QStringLiteral(" see you "), 2, receive);
    ASSERT_EQ(model->pendingPrompts().size(), 1);
    EXPECT_TRUE(model->pendingPrompts().first().contains(QStringLiteral("\"see you\"")));
    testplatform::clock().advance(std::chrono::milliseconds(120));
    model->fail();
    drain();
    EXPECT_EQ(answer, (FoundationModelsNextWordService::Answer{{}, 120}));

    answer.reset();
    platform::install<OnDeviceLanguageModel>(std::make_shared<UnavailableOnDeviceLanguageModel>());
    FoundationModelsNextWordService::suggestThreeNextWords(QStringLiteral("see you"), 2, receive);
    EXPECT_FALSE(answer) << "answers on a later turn, never inside the call";
    drain();
    EXPECT_EQ(answer, FoundationModelsNextWordService::Answer{});
}

// The dictionary hands over more completions than a text field shows: the ones the sentence
// calls for come forward from anywhere in that pool, and no more than a field's worth is offered.
TEST_F(ModelFallbackTest, ContextBringsCompletionsForwardFromTheWholePool)
{
    useSeeds(R"({"unigrams": [], "bigrams": {"nuclear": ["power", "plant"]}, "trigrams": {}})");
    QStringList pool;
    for (int i = 0; i < 20; ++i)
        pool.append(QStringLiteral("p%1").arg(i));
    pool.insert(15, QStringLiteral("plant"));
    pool.insert(18, QStringLiteral("power"));
    ASSERT_GT(pool.size(), SpellChecker::candidateLimit);

    const QStringList ranked = SystemCandidateSource::rankByContext(QStringLiteral("Their nuclear p"), pool);
    ASSERT_EQ(ranked.size(), SpellChecker::candidateLimit);
    EXPECT_EQ(ranked.mid(0, 3), (QStringList{QStringLiteral("power"), QStringLiteral("plant"), QStringLiteral("p0")}));

    // Without a context that knows any of them, the most common ones, as many as a field shows.
    EXPECT_EQ(SystemCandidateSource::rankByContext(QStringLiteral("p"), pool), pool.mid(0, SpellChecker::candidateLimit));
    EXPECT_EQ(SystemCandidateSource::rankByContext(QStringLiteral("Their unknown p"), pool),
              pool.mid(0, SpellChecker::candidateLimit));
}

namespace {

// A text before the caret, the dictionary's pool for its partial word, and the expected order
// (words separated by spaces).
struct RankingRow
{
    const char* text;
    const char* pool;
    const char* ranked;
};

template<size_t N>
void expectRankings(const RankingRow (&rows)[N])
{
    const auto words = [](const char* spaced) { return QString::fromUtf8(spaced).split(u' ', Qt::SkipEmptyParts); };
    for (const RankingRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(SystemCandidateSource::rankByContext(QString::fromUtf8(row.text), words(row.pool)), words(row.ranked));
    }
}

} // namespace

// Past the first few places every listed word scores alike; the lists' order still ranks them,
// the list after the last two words ahead of the one after the last word. Listed words the pool
// lacks join it, cased like the typed letters.
TEST_F(ModelFallbackTest, CompletionsFollowTheSeedListsPastTheirScoredPlaces)
{
    useSeeds(R"({"unigrams": [],
        "bigrams": {"the": ["a", "b", "c", "d", "e", "f", "g", "h", "pole", "pond", "post", "pike"]},
        "trigrams": {"over\u001ethe": ["h", "post"]}})");
    const RankingRow rows[] = {
        {"Near the p", "post pond pal pole", "pole pond post pike pal"},
        {"Over the p", "post pond pal pole", "post pole pond pike pal"},
        {"Near the Po", "Post Pond Pole", "Pole Pond Post"},
        {"Near the pi", "", "pike"},
        {"Near the x", "xylem xenon", "xylem xenon"},
    };
    expectRankings(rows);
}

// A completion the seeds never saw after the words before it still fits them or not by its
// ending: where the list after "the" is long and its words end alike, an unlisted word ending
// so comes ahead of a more common one, though never ahead of a listed word; a short list
// leaves the dictionary's order alone. One seen after the word before the last comes forward.
TEST_F(ModelFallbackTest, UnlistedCompletionsFollowTheEndingsTheContextCallsFor)
{
    // Of the common words one in ten ends in "on", most in "ng"; every word seen after "the"
    // ends in "on". "playing" is a little more common than "potion".
    QStringList common{QStringLiteral("nation")};
    for (int i = 0; i < 16; ++i)
        common.append(QStringLiteral("sing") + QChar(u'a' + i) + QStringLiteral("ng"));
    common.insert(3, QStringLiteral("playing"));
    common.insert(4, QStringLiteral("potion"));
    QStringList afterThe;
    for (int i = 0; i < 200; ++i)
        afterThe.append(QStringLiteral("q") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26) + QStringLiteral("on"));
    const auto quoted = [](const QStringList& words) { return QStringLiteral("[\"%1\"]").arg(words.join(QStringLiteral("\", \""))); };
    useSeeds(QStringLiteral(R"({"unigrams": %1, "bigrams": {"the": %2, "a": ["qon"], "of": ["pin"]}, "trigrams": {}})")
                 .arg(quoted(common), quoted(afterThe))
                 .toUtf8());
    const RankingRow rows[] = {
        {"Near the p", "playing potion pin", "potion playing pin"},
        {"Near the P", "Playing Potion", "Potion Playing"},
        {"Near a p", "playing potion pin", "playing potion pin"},
        {"Near the qab", "qabbon qabon", "qabon qabbon"},
        // Seen after the word before the last one: a little likelier than its rank says.
        {"Out of a p", "pab pin", "pin pab"},
        {"Near a p", "pab pin", "pab pin"},
    };
    expectRankings(rows);
}

// A capital typed inside a sentence most often starts a name: the names among the best
// candidates come first, in their order. At the start of a sentence, or in lower case, the
// ranking stays; a name far down the pool is not brought up.
TEST_F(ModelFallbackTest, ACapitalInsideASentenceBringsNamesForward)
{
    useSeeds(R"({"unigrams": ["know", "kind", "knew", "kennedy", "kept"], "bigrams": {"about": ["know", "kind", "kennedy"]}, "trigrams": {}})");
    testplatform::spellChecker().addDictionaryWords(
        {QStringLiteral("know"), QStringLiteral("kind"), QStringLiteral("knew"), QStringLiteral("Kennedy"),
         QStringLiteral("kept"), QStringLiteral("Kent"), QStringLiteral("May"), QStringLiteral("may")});
    QStringList pool{QStringLiteral("Know"), QStringLiteral("Kind"), QStringLiteral("Knew"), QStringLiteral("Kennedy"), QStringLiteral("Kept")};
    for (int i = 0; i < 3 * SpellChecker::candidateLimit; ++i)
        pool.append(QStringLiteral("Kz%1").arg(i));
    pool.append(QStringLiteral("Kent"));
    const auto first = [](const QString& text, const QStringList& pool) {
        return SystemCandidateSource::rankByContext(text, pool).mid(0, 4);
    };
    EXPECT_EQ(first(QStringLiteral("a story about K"), pool).mid(0, 3),
              (QStringList{QStringLiteral("Kennedy"), QStringLiteral("Know"), QStringLiteral("Kind")}));
    // With no list after the last word, the dictionary's order, names first.
    EXPECT_EQ(first(QStringLiteral("a story, said the man from K"), pool).mid(0, 3),
              (QStringList{QStringLiteral("Kennedy"), QStringLiteral("Know"), QStringLiteral("Kind")}));
    EXPECT_EQ(first(QStringLiteral("It was about. K"), pool).value(0), QStringLiteral("Know"));
    EXPECT_FALSE(SystemCandidateSource::rankByContext(QStringLiteral("a story about K"), pool).contains(QStringLiteral("Kent")));
    QStringList lower = pool;
    for (QString& word : lower)
        word = word.toLower();
    EXPECT_EQ(first(QStringLiteral("a story about k"), lower).value(0), QStringLiteral("know"));
    EXPECT_EQ(first(QStringLiteral("a story about M"), {QStringLiteral("Most"), QStringLiteral("May")}).value(0), QStringLiteral("Most"));
}
