/*
 * Drives PredictionEngine with a controlled clock, system suggester, spell checker and language
 * model. A refresh takes the text and the composition state, chooses between completing a word and
 * offering the next one, builds a local list and asks the system for its own. Whichever comes
 * first, the system's answer or the deadline, decides what is painted; corrections and on-device
 * words follow later. Tests therefore refresh, then advance the clock or answer by hand, then
 * drain, and that order decides which path is taken. Static helpers, the cache and the learning
 * rules are checked directly.
 */
#include "predictionenginefixture.h"

#include "prediction/modelfallback.h"
#include "prediction/suggestionfusion.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Parts the context words inside a cache key.
const QChar RS(0x1E);

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Splits at spaces, so a suggestion that itself holds a space, such as "meet the", has to be
// written with s() instead.
QStringList words(const char* spaced)
{
    return s(spaced).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(PredictionEngineTokens, LastWordTokensAreTheLastWordsLowerCased)
{
    // Each of these letters takes two UTF-16 units, so a scan that goes unit by unit would split
    // them or take them for non-letters.
    const QString bold = QString::fromUcs4(U"\U0001D400\U0001D401");   // letters outside the BMP
    const struct
    {
        const char* name;
        QString text;
        // An upper limit: a text with fewer words gives all of them, and 0 gives none.
        qsizetype max;
        QStringList tokens;
    } rows[] = {
        {"the last three of many", s("One two, three four five"), 3, words("three four five")},
        {"fewer words than asked", s("  Hi there "), 3, words("hi there")},
        {"a run at the very start", s("Alone"), 3, words("alone")},
        {"apostrophes belong to the word", s("it's rock \u2019n roll"), 3, {s("rock"), s("\u2019n"), s("roll")}},
        {"digits and punctuation part words", s("a1b.c"), 5, words("a b c")},
        {"letters outside the BMP", s("x ") + bold + s("y"), 2, {s("x"), bold.toLower() + s("y")}},
        {"a lone surrogate parts words", s("ab") + QChar(0xD800) + s("cd") + QChar(0xDC00), 3, words("ab cd")},
        {"none asked", s("one two"), 0, {}},
        {"empty", QString(), 3, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PredictionEngine::lastWordTokens(row.text, row.max), row.tokens);
    }
}

TEST_F(PredictionEngineTest, ModeChoiceAndExactCacheKey)
{
    // The key holds 32 characters of a longer partial word, here "A" and 31 times "a", while the
    // context part keeps all 40.
    const QString forty = QString(40, u'A');
    const struct
    {
        const char* name;
        QString text;
        // A pending space, the second flag, ends the word: "See you at hel" then asks for next
        // words and leaves the partial field empty. A partial word given here counts even when the
        // text ends in a space, as in "so " with "wor".
        PredictionCompositionSnapshot composition;
        bool completion;
        // Of the partial word's casing just the first letter's survives, so "Th" and "TH" share
        // one key, while "th" would have another.
        QString key;
    } rows[] = {
        {"after a space", s("See you at the "), {}, false, s("false|00||you") + RS + s("at") + RS + s("the")},
        {"deferred space after a partial word", s("See you at hel"), {false, true, s("hel")}, false,
         s("false|01||you") + RS + s("at") + RS + s("hel")},
        {"composing", s("I am hel"), {true, false, s("hel")}, true, s("true|10|hel|i") + RS + s("am") + RS + s("hel")},
        {"local partial word only", s("so "), {false, false, s("wor")}, true, s("true|00|wor|so")},
        {"word at the end of the text", s("go wor"), {}, true, s("true|00|wor|go") + RS + s("wor")},
        {"ends in right quote", s("rock \u2019"), {}, true, s("true|00|\u2019|rock") + RS + s("\u2019")},
        {"ends in apostrophe", s("rock '"), {}, true, s("true|00|'|rock") + RS + s("'")},
        {"ends in a digit", s("room 3"), {}, false, s("false|00||room")},
        {"ends in a comma", s("well,"), {}, false, s("false|00||well")},
        {"empty", QString(), {}, false, s("false|00||")},
        {"40-character partial", s("x ") + forty, {}, true, s("true|00|A") + QString(31, u'a') + u'|' + s("x") + RS + forty.toLower()},
        // The checker capitalises completions of a capitalised partial word.
        {"capitalised partial", s("so Th"), {}, true, s("true|00|Th|so") + RS + s("th")},
        {"partial in capitals", s("so TH"), {}, true, s("true|00|Th|so") + RS + s("th")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The static choice and the one refresh makes must agree, as callers can ask for the
        // choice without refreshing.
        EXPECT_EQ(PredictionEngine::shouldOfferCompletions(TypingContext::atEnd(row.text), row.composition), row.completion);
        // One engine serves all the rows, so each refresh must also replace what the row before
        // left behind.
        engine->refresh(TypingContext::atEnd(row.text), row.composition);
        EXPECT_EQ(engine->lastIsMidWord(), row.completion);
        EXPECT_EQ(engine->lastStableCacheKey(), row.key);
        EXPECT_EQ(engine->contextTail(), row.text);
    }
}

TEST_F(PredictionEngineTest, UnchangedRefreshPublishesNothingUnlessTheListIsEmpty)
{
    refreshAtEnd(s("meet the "));
    // Nobody answers the system request, so the local list is painted when the deadline passes.
    advance(40);
    ASSERT_FALSE(engine->result().words.isEmpty());
    changeSignals = 0;
    refreshAtEnd(s("meet the "));
    EXPECT_EQ(changeSignals, 0);
    // Still the one request of the first refresh: the repeated one asked nothing.
    EXPECT_EQ(system.texts.size(), 1);

    // Nothing to suggest: the empty result never takes the exit.
    refreshAtEnd(s("zzqx"));
    advance(40);
    ASSERT_TRUE(engine->result().words.isEmpty());
    changeSignals = 0;
    refreshAtEnd(s("zzqx"));
    EXPECT_GT(changeSignals, 0);
}

TEST_F(PredictionEngineTest, PaintRaceAnsweredVersusMissed)
{
    // Answered within the deadline: the fusion is painted once, and remembered.
    refreshAtEnd(s("meet the "));
    EXPECT_TRUE(engine->result().words.isEmpty()) << "nothing painted before the outcome";
    ASSERT_EQ(system.texts, QStringList{s("meet the ")});
    advance(20);
    system.answerLast({s("best"), s("world"), s("meet the")});
    drain();
    // "end" is not in the answer, so it comes from the local list and lands ahead of the answer's
    // second word: the two lists are interleaved, not appended.
    EXPECT_EQ(engine->result().words.mid(0, 2), words("best end"));
    EXPECT_TRUE(engine->result().words.contains(s("world")));
    // The phrase "meet the" is left out of what is remembered; the two single words stay in their
    // order.
    EXPECT_EQ(engine->systemAnswers().value(engine->paintedKey().value()), words("best world"));
    EXPECT_EQ(engine->deadlineMissCount(), 0);
    EXPECT_EQ(engine->presentCount(), 1);

    // Missed: the local list is painted at the deadline; the late answer is neither painted
    // nor remembered.
    const QStringList local =
        PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("we meet ")), false, std::nullopt).result.words;
    refreshAtEnd(s("we meet "));
    // The list on screen stays as it was until the outcome is known, so the user does not see it
    // change twice.
    const QStringList before = engine->result().words;
    advance(39);
    // One step short of the deadline at 40 nothing may have changed; the next step paints.
    EXPECT_EQ(engine->result().words, before);
    advance(1);
    EXPECT_EQ(engine->result().words, local);
    EXPECT_EQ(engine->deadlineMissCount(), 1);
    system.answerLast({s("late")});
    drain();
    EXPECT_EQ(engine->result().words, local);
    EXPECT_FALSE(engine->systemAnswers().contains(PredictionEngine::paintKey(s("we meet "), QString(), false)));

    // The same text again: painted already, so no new race, until a forced refresh.
    const auto requests = system.texts.size();
    engine->clearMemoForForcedRefresh();
    refreshAtEnd(s("we meet "));
    // The forced refresh forgot the painted key, and the late answer was not remembered, so the
    // system has to be asked again.
    EXPECT_EQ(system.texts.size(), requests + 1);

    // Back to a remembered text after a forced refresh: the fusion comes at once, unasked.
    engine->clearMemoForForcedRefresh();
    // Forcing a refresh empties the cache and the painted key but leaves the remembered system
    // answers, which is why no request is needed here.
    refreshAtEnd(s("meet the "));
    EXPECT_EQ(system.texts.size(), requests + 1);
    EXPECT_EQ(engine->result().words.mid(0, 2), words("best end"));
}

TEST_F(PredictionEngineTest, AnswerForAnOutdatedPresentationIsDropped)
{
    refreshAtEnd(s("meet the "));
    const QStringList local =
        PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("we meet ")), false, std::nullopt).result.words;
    refreshAtEnd(s("we meet "));
    ASSERT_EQ(system.replies.size(), 2);
    // Calls the reply of the first request, although the second refresh has already replaced its
    // presentation.
    system.replies.first()({s("stale")});
    drain();
    EXPECT_TRUE(engine->result().words.isEmpty());
    EXPECT_TRUE(engine->systemAnswers().isEmpty());
    // The stale answer must not use up the current race either: the second request is still open
    // and its answer is painted below.
    EXPECT_EQ(engine->presentCount(), 0);
    system.answerLast({s("now")});
    drain();
    // The expected list comes from the same fusion function, so this checks which two lists went
    // in and not how they are ranked.
    EXPECT_EQ(engine->result().words, SuggestionFusion::fuse(local, words("now"), 2.0, 1.0, 12));
}

// Inside a word the dictionary's answer comes ranked by the context: its first words take the
// first slots, and the model's own first word follows them.
TEST_F(PredictionEngineTest, InsideAWordTheAnsweredCompletionsLead)
{
    const QStringList local =
        PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("go the w")), true, s("w")).result.words;
    // Makes sure that the local list does lead with "way"; otherwise the fourth slot below would
    // say nothing about the order of the two sources.
    ASSERT_EQ(local.value(0), s("way"));
    refreshAtEnd(s("go the w"));
    system.answerLast(words("wax wide wit"));
    drain();
    EXPECT_EQ(engine->result().words.mid(0, 4), words("wax wide wit way"));
}

TEST_F(PredictionEngineTest, SystemAnswerMemoIsFirstInFirstOutOverEight)
{
    QStringList keys;
    // Nine texts for eight places. Each is answered before the next refresh, because an answer to
    // an outdated text would be dropped and not remembered.
    for (int i = 0; i < 9; ++i) {
        const QString text = QStringLiteral("word%1 ").arg(i);
        refreshAtEnd(text);
        system.answerLast({QStringLiteral("answer%1").arg(i)});
        drain();
        keys.append(PredictionEngine::paintKey(text, QString(), false));
    }
    // The oldest key is gone and the other eight keep the order in which they were answered.
    EXPECT_EQ(engine->systemAnswerOrder(), keys.mid(1));
    EXPECT_FALSE(engine->systemAnswers().contains(keys.first()));
}

TEST_F(PredictionEngineTest, PendingSpaceMarksTheKeyAndTheQuery)
{
    refreshAtEnd(s("meet the"), {false, true, s("the")});
    ASSERT_EQ(system.texts.size(), 1);
    // The system is asked as if the pending space were already typed, so it offers next words and
    // not endings for "the".
    EXPECT_EQ(system.texts.last(), s("meet the "));
    system.answerLast({s("x")});
    drain();
    // The key keeps the text as it stands, without the added space, followed by two control
    // characters.
    EXPECT_EQ(engine->paintedKey(), s("meet the") + QChar(0x01) + QChar(0x02));

    refreshAtEnd(s("meet the\n"), {false, true, std::nullopt});
    // The text already ends in white space, so no second separator is added although a space is
    // pending.
    EXPECT_EQ(system.texts.last(), s("meet the\n"));
}

TEST_F(PredictionEngineTest, CorrectionsFollowTheTypedCasingUnlessCasingIsSettled)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    // "this" is given twice and in lower case: it must come out once, as "This", to match the
    // typed capital. "Thai" has its capital already.
    checker.setGuesses(s("Thsi"), {s("this"), s("thus"), s("Thai"), s("this")});
    refreshAtEnd(s("Thsi"));
    EXPECT_TRUE(engine->spellCorrections().isEmpty()) << "guesses come from a worker thread";
    // The checker is not asked before the hold is over, so without this step the wait below would
    // run out.
    advance(int(PredictionEngine::correctionHold.count()));
    waitFor([&] { return !engine->spellCorrections().isEmpty(); });
    using Candidate = SpellCorrectionService::Candidate;
    const QList<Candidate> chips{{s("Thsi"), s("This"), 1}, {s("Thsi"), s("Thai"), 1}};
    EXPECT_EQ(engine->spellCorrections(), chips);

    // The word list is still empty, so a repeated refresh runs again; the chips stay.
    const int asked = checker.guessCount();
    refreshAtEnd(s("Thsi"));
    EXPECT_EQ(engine->spellCorrections(), chips);
    // Lets any request that was started finish, so that an unwanted one would show up in the
    // count.
    PredictionEngine::correctionPool()->waitForDone();
    EXPECT_EQ(checker.guessCount(), asked);

    refreshAtEnd(s("meet "));
    EXPECT_TRUE(engine->spellCorrections().isEmpty());

    testplatform::defaults().setValue(ModelFallback::unigramCasingVotesKey, QByteArray(R"({"thsi": 2})"));
    // The votes are stored behind the model's back; the reset makes it read them again.
    ModelFallback::resetForTesting();
    const int guesses = checker.guessCount();
    refreshAtEnd(s("Thsi"));
    advance(int(PredictionEngine::correctionHold.count()));
    PredictionEngine::correctionPool()->waitForDone();
    drain();
    EXPECT_TRUE(engine->spellCorrections().isEmpty());
    // With the casing of "thsi" settled by votes, the checker is not even asked, rather than asked
    // and its guesses thrown away.
    EXPECT_EQ(checker.guessCount(), guesses);
}

TEST_F(PredictionEngineTest, GuessesWaitUntilTypingPausesOnTheWord)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    checker.setGuesses(s("thsi"), {s("this")});
    checker.setGuesses(s("thsii"), {s("this")});
    const int asked = checker.guessCount();
    // Each key before the hold is over makes the previous partial word's guess unwanted: none is asked.
    refreshAtEnd(s("thsi"));
    // Stops 20 short of the hold, and the next refresh changes the word, so the wait starts anew.
    advance(int(PredictionEngine::correctionHold.count()) - 20);
    refreshAtEnd(s("thsii"));
    advance(int(PredictionEngine::correctionHold.count()) - 20);
    refreshAtEnd(s("meet "));
    // Twice the hold, so a wait that was not cancelled would have run out by now and be counted.
    advance(int(PredictionEngine::correctionHold.count()) * 2);
    // The pool first, then drain: a result is handed over to the main thread, so the other order
    // could miss it.
    PredictionEngine::correctionPool()->waitForDone();
    drain();
    EXPECT_EQ(checker.guessCount(), asked);
    EXPECT_TRUE(engine->spellCorrections().isEmpty());

    // A pause on the word asks once.
    refreshAtEnd(s("thsi"));
    advance(int(PredictionEngine::correctionHold.count()));
    waitFor([&] { return !engine->spellCorrections().isEmpty(); });
    EXPECT_EQ(checker.guessCount(), asked + 1);
}

TEST_F(PredictionEngineTest, LateCorrectionsForAWindowLeftBehindAreDropped)
{
    testplatform::spellChecker().setGuesses(s("Thsi"), {s("this")});
    refreshAtEnd(s("Thsi"));
    // The hold is over, so the guess is on its way when the text changes; here it is the result
    // that has to be dropped, not the request.
    advance(int(PredictionEngine::correctionHold.count()));
    refreshAtEnd(s("meet "));
    PredictionEngine::correctionPool()->waitForDone();
    drain();
    EXPECT_TRUE(engine->spellCorrections().isEmpty());
}

TEST_F(PredictionEngineTest, LearnsEachCompletedTailOnce)
{
    // Reads what has been learned for "friends" after "meet", with 0 if the pair is unknown.
    const auto learned = [] { return ModelFallback::personal().value(s("meet")).value(s("friends"), 0); };
    refreshAtEnd(s("we meet friends "));
    const qint64 once = learned();
    // The exact weight does not matter to the test, which compares later readings with this one.
    ASSERT_GT(once, 0);

    // The same tail again, even after a forced refresh (a cache miss), is not learned again.
    engine->clearMemoForForcedRefresh();
    refreshAtEnd(s("we meet friends "), {false, false, std::nullopt});
    EXPECT_EQ(learned(), once);

    // After another tail it is.
    refreshAtEnd(s("so we go "));
    // The cache still holds this text from the refresh above. Clearing it makes a miss, as in the
    // case before, so the tail in between is the one difference.
    engine->clearMemoForForcedRefresh();
    refreshAtEnd(s("we meet friends "));
    EXPECT_GT(learned(), once);
}

TEST_F(PredictionEngineTest, ForcedRefreshDefeatsTheNoChangeExitAndEmptiesTheCache)
{
    refreshAtEnd(s("meet the "));
    advance(40);
    ASSERT_EQ(engine->cache().size(), 1);
    engine->clearMemoForForcedRefresh();
    // The remembered text is replaced by a marker, so the next refresh sees a change even when the
    // user's text is the same.
    EXPECT_TRUE(engine->contextTail().startsWith(PredictionEngine::forcedRefreshMarkerPrefix()));
    EXPECT_EQ(engine->contextTail().size(), 15 + 36);
    EXPECT_TRUE(engine->lastStableCacheKey().isEmpty());
    EXPECT_EQ(engine->cache().size(), 0);
    EXPECT_FALSE(engine->paintedKey());

    changeSignals = 0;
    refreshAtEnd(s("meet the "));
    EXPECT_GT(changeSignals, 0);
    EXPECT_EQ(engine->cache().size(), 1);
    EXPECT_EQ(engine->contextTail(), s("meet the "));
}

TEST_F(PredictionEngineTest, SpeculativeNextWordsAfterAnAcceptedChip)
{
    // Without a pending space there is no finished word to continue from, so nothing is published
    // or asked.
    engine->speculateNextWordAfterSuggestionAccept(s("we meet"), {});
    EXPECT_EQ(changeSignals, 0);
    EXPECT_TRUE(system.texts.isEmpty());

    engine->speculateNextWordAfterSuggestionAccept(s("we meet"), {false, true, std::nullopt});
    EXPECT_FALSE(engine->lastIsMidWord());
    // The remembered text is the real one, without the space that the request below carries.
    EXPECT_EQ(engine->contextTail(), s("we meet"));
    ASSERT_EQ(system.texts, QStringList{s("we meet ")});
    advance(40);
    EXPECT_EQ(engine->result().words.mid(0, 2), words("again you"));
    // A speculative list leaves no stable key behind, so it does not pass for the result of an
    // ordinary refresh.
    EXPECT_TRUE(engine->lastStableCacheKey().isEmpty());
}

TEST_F(PredictionEngineTest, OnDeviceWordsMergeOnlyWhileTheUserStaysPut)
{
    preferences->setFoundationNextWordEnrichmentEnabled(true);
    refreshAtEnd(s("Nice. we meet "));
    advance(40);
    const QStringList local = engine->result().words;
    ASSERT_EQ(local.size(), 12);
    ASSERT_EQ(local.mid(0, 2), words("again you"));
    ASSERT_EQ(model->pendingPrompts().size(), 1);
    // The prompt quotes the current sentence alone; "Nice." is left out.
    EXPECT_TRUE(model->pendingPrompts().first().contains(s("\"we meet\"")));
    EXPECT_EQ(model->receivedOptions().first(), OnDeviceLanguageModel::GenerationOptions{});
    model->answer(s("Tomorrow\nyou\nlater"));
    drain();
    // The answer is read line by line. "you" is in the local list already and is dropped; the
    // other two go in at place 5, and the last two local words make room: 5 + 2 + 5 = 12.
    EXPECT_EQ(engine->result().words, local.mid(0, 5) + words("Tomorrow later") + local.mid(5, 5));
    EXPECT_FALSE(engine->hasPendingFoundationMerge());

    // The user starts a word before the model answers: nothing lands.
    refreshAtEnd(s("go "));
    advance(40);
    ASSERT_EQ(model->pendingPrompts().size(), 1);
    // Another letter turns the text into a partial word, for which a next word such as "out" would
    // be wrong.
    refreshAtEnd(s("go h"));
    const QStringList typing = engine->result().words;
    model->answer(s("out"));
    drain();
    EXPECT_EQ(engine->result().words, typing);

    // Turning the setting off cancels a pending merge.
    refreshAtEnd(s("meet the "));
    advance(40);
    // Without a merge still open, the check after switching the setting off would pass for the
    // wrong reason.
    ASSERT_TRUE(engine->hasPendingFoundationMerge());
    preferences->setFoundationNextWordEnrichmentEnabled(false);
    refreshAtEnd(s("meet the "));
    EXPECT_FALSE(engine->hasPendingFoundationMerge());
    const QStringList shown = engine->result().words;
    // The model may still answer a cancelled request; the list must not change.
    model->answer(s("zebra"));
    drain();
    EXPECT_EQ(engine->result().words, shown);
}

TEST_F(PredictionEngineTest, UnavailableModelIsNeverAsked)
{
    model->setAvailable(false);
    preferences->setFoundationNextWordEnrichmentEnabled(true);
    refreshAtEnd(s("we meet "));
    advance(40);
    drain();
    EXPECT_EQ(model->requestCount(), 0);
    // The local list does not depend on the model, so suggestions go on without it.
    EXPECT_EQ(engine->result().words.mid(0, 2), words("again you"));
    // A blank window makes no request and leaves a pending merge alone.
    model->setAvailable(true);
    refreshAtEnd(s("we meet "));
    engine->clearMemoForForcedRefresh();
    refreshAtEnd(s("   "));
    EXPECT_EQ(model->requestCount(), 0);
}

TEST_F(PredictionEngineTest, CompletionBuildsFromEverySourceWithoutTheTypedWord)
{
    ASSERT_FALSE(VocabularyStore::shared().add(s("thank you so much"), VocabularyList::typing));
    testplatform::spellChecker().addDictionaryWords(words("than thank the there"));
    const auto built = PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("so than")), true, s("than"));
    EXPECT_EQ(built.result.words.value(0), s("thank"));
    // Offering the word exactly as typed would waste a chip.
    EXPECT_FALSE(built.result.words.contains(s("than")));
    EXPECT_EQ(built.partialWordLen, 4);

    // The typed word is compared without regard to case, so "The" keeps out "the" as well.
    const auto the = PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("The")), true, s("The"));
    for (const QString& word : the.result.words)
        EXPECT_NE(word.toLower(), s("the"));
    // Completion with an empty partial word has nothing to match and gives an empty list, not the
    // whole vocabulary.
    EXPECT_EQ(PredictionEngine::buildNativeSuggestions(TypingContext::atEnd(s("x ")), true, QString()).result.words,
              QStringList());
}

TEST_F(PredictionEngineTest, RecencyNudge)
{
    ModelFallback::noteRecentWord(s("bb"));
    // The word noted as recent moves ahead of a neighbour that the ranking had put first.
    EXPECT_EQ(PredictionEngine::recencyNudged(words("aa bb")), words("bb aa"));
    EXPECT_EQ(PredictionEngine::recencyNudged(words("a")), words("a"));
}

TEST_F(PredictionEngineTest, CacheTimeToLiveAndCapacity)
{
    PredictionCache cache;
    const auto value = [](const char* word) {
        // The entry is stamped with the test clock, so advancing that clock is what ages it.
        return PredictionCache::Value{{{s(word)}}, 0, testplatform::clock().now()};
    };
    cache.store(s("a"), value("a"));
    cache.store(s("b"), value("b"));
    testplatform::clock().advance(std::chrono::seconds(59));
    ASSERT_TRUE(cache.lookup(s("a")));
    // The keys run from the most recently used: the lookup moved "a" ahead of "b", which was
    // stored later.
    EXPECT_EQ(cache.keys(), words("a b"));
    // 59 s + 1.001 s is just over the 60 s an entry lives. The lookup at 59 s did not renew "a":
    // age counts from storing, not from the last use.
    testplatform::clock().advance(std::chrono::milliseconds(1001));
    EXPECT_FALSE(cache.lookup(s("a")));
    // "b" is as old but stays in the list, since an expired entry is removed when it is looked up.
    EXPECT_EQ(cache.keys(), words("b"));

    // With "b" that makes 66 entries for 64 places, so the two least recently used, "b" and "0",
    // are pushed out.
    for (int i = 0; i < 65; ++i)
        cache.store(QString::number(i), value("x"));
    EXPECT_EQ(cache.size(), 64);
    EXPECT_FALSE(cache.keys().contains(s("b")));
    // Storing under a key that exists replaces the value and moves it to the front without pushing
    // out another entry.
    cache.store(s("3"), value("y"));
    EXPECT_EQ(cache.keys().first(), s("3"));
    EXPECT_EQ(cache.lookup(s("3"))->result.words, words("y"));
    EXPECT_EQ(cache.size(), 64);
}

TEST_F(PredictionEngineTest, CompletedTailForLearning)
{
    const auto tail = PredictionEngine::completedTailForLearning(s("Well. We meet again "));
    ASSERT_TRUE(tail);
    // Just the last sentence counts, with its casing kept and the trailing space gone; the key is
    // the same text in lower case.
    EXPECT_EQ(tail->fragment, s("We meet again"));
    EXPECT_EQ(tail->key, s("we meet again"));
    EXPECT_EQ(tail->lastWord, s("again"));
    // Tells whether the last word opens its sentence: "again" is third after "Well.", while "Hi"
    // below comes directly after the full stop.
    EXPECT_FALSE(tail->atSentenceStart);
    EXPECT_TRUE(PredictionEngine::completedTailForLearning(s("Well. Hi "))->atSentenceStart);
    EXPECT_FALSE(PredictionEngine::completedTailForLearning(s("   ")));
}
