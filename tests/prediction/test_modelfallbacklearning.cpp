#include "modelfallbackfixture.h"

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Every learned pair as "a>b", for compact expectations.
QSet<QString> pairs()
{
    QSet<QString> out;
    const NgramStore& store = ModelFallback::personal();
    for (auto it = store.cbegin(); it != store.cend(); ++it)
        for (auto n = it->cbegin(); n != it->cend(); ++n)
            out.insert(it.key() + u'>' + n.key());
    return out;
}

TEST_F(ModelFallbackTest, LearningFilter)
{
    struct Case
    {
        const char* text;
        QSet<QString> learned;
    };
    const QString longWord = QString(25, u'w');
    const Case cases[] = {
        {"hello", {}},
        {"a", {}},
        {"I am", {s("i>am")}},
        {"x am", {}},
        {"zz top", {}},
        {"my_var is", {}},
        {"getValue now", {}},
        {"Paris is", {s("paris>is")}},
        {"mail bob@example.com now", {}},                 // the chunk around each token is a secret
        {"see https://example.com/page", {}},
        {"code abc123 here", {}},
        {"code ab123 here", {s("code>ab123"), s("ab123>here")}},
        {"and 2024 then", {}},                            // a number is no word
        {"caf\u00E9 au lait", {}},                        // "au" is no allowed two-letter word
        {"caf\u00E9 cr\u00E8me", {s("caf\u00E9>cr\u00E8me")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelFallback::resetForTesting();
        ModelFallback::learn(s(c.text));
        EXPECT_EQ(pairs(), c.learned);
    }
    ModelFallback::resetForTesting();
    ModelFallback::learn(QStringLiteral("the ") + longWord);
    EXPECT_TRUE(ModelFallback::personal().isEmpty());
}

TEST_F(ModelFallbackTest, SecretsAreNeverContextsEither)
{
    ModelFallback::learn(QStringLiteral("token abc123def was leaked"));
    EXPECT_EQ(pairs(), (QSet<QString>{s("was>leaked")}));
    EXPECT_TRUE(ModelFallback::personalTrigrams().isEmpty());
}

TEST_F(ModelFallbackTest, LooksLikeSecret)
{
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"hello", false}, {"a@b", true}, {"a/b", true}, {"a\\b", true}, {"ab123", false},
        {"abc123", true}, {"123456", false}, {"abcdefghijklmnopqrstuvwxy", true}, {"abcdefghijklmnopqrstuvwx", false},
    };
    for (const auto& [text, secret] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ModelFallback::looksLikeSecret(s(text)), secret);
    }
}

TEST_F(ModelFallbackTest, FusedWordsAndAdoptedPartial)
{
    ModelFallback::learnWord(QStringLiteral("hello"), false);
    ModelFallback::learn(QStringLiteral("say hellothere"));
    ModelFallback::learn(QStringLiteral("say hellos"));
    EXPECT_EQ(pairs(), (QSet<QString>{s("say>hellos")}));

    ModelFallback::resetForTesting();
    ModelFallback::learnWord(QStringLiteral("they"), false);
    ModelFallback::learn(QStringLiteral("so theyre"));
    EXPECT_EQ(pairs(), (QSet<QString>{s("so>theyre")}));

    ModelFallback::resetForTesting();
    ModelFallback::setAdoptedContextPartial(QStringLiteral("cat"));
    ModelFallback::learn(QStringLiteral("the catalog"));
    ModelFallback::learn(QStringLiteral("the cats"));
    ModelFallback::learn(QStringLiteral("the cat"));
    ModelFallback::learnWord(QStringLiteral("catalog"), false);
    EXPECT_EQ(pairs(), (QSet<QString>{s("the>cat")}));
    EXPECT_FALSE(ModelFallback::personalUnigrams().contains(QStringLiteral("catalog")));
    ModelFallback::recordAcceptedNextWord(QStringLiteral("the "), QStringLiteral("catalog"));
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("the"), QStringLiteral("catalog")), 3);
}

TEST_F(ModelFallbackTest, NextWordMapIsCutToItsBestSixteen)
{
    for (int i = 0; i < 32; ++i) {
        const QString word = QStringLiteral("word") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26);
        for (int k = 0; k <= i; ++k)
            ModelFallback::learn(QStringLiteral("the ") + word);
    }
    ASSERT_EQ(ModelFallback::personal().value(QStringLiteral("the")).size(), 32);
    ModelFallback::learn(QStringLiteral("the newcomer"));
    const NextWordCounts kept = ModelFallback::personal().value(QStringLiteral("the"));
    EXPECT_EQ(kept.size(), 16);
    for (const qint64 c : kept)
        EXPECT_GE(c, 17);
}

TEST_F(ModelFallbackTest, AcceptedChip)
{
    ModelFallback::recordAcceptedNextWord(QStringLiteral("see you to"), QStringLiteral("tomorrow"));
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("you"), QStringLiteral("tomorrow")), 3);
    EXPECT_EQ(count(ModelFallback::personalTrigrams(), key("see", "you"), QStringLiteral("tomorrow")), 3);
    EXPECT_EQ(ModelFallback::personalUnigrams().value(QStringLiteral("tomorrow")), 3);
    EXPECT_FALSE(ModelFallback::personal().contains(QStringLiteral("to")));

    ModelFallback::resetForTesting();
    ModelFallback::recordAcceptedNextWord(QStringLiteral("I said yes"), QStringLiteral("yes"));
    EXPECT_TRUE(ModelFallback::personal().isEmpty());
    EXPECT_EQ(ModelFallback::personalUnigrams().value(QStringLiteral("yes")), 3);

    ModelFallback::resetForTesting();
    ModelFallback::recordAcceptedNextWord(QStringLiteral("my key abc123 and"), QStringLiteral("more"));
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("and"), QStringLiteral("more")), 3);
    EXPECT_TRUE(ModelFallback::personalTrigrams().isEmpty()); // the word before is a secret
}

TEST_F(ModelFallbackTest, CasingCaptureAndVotes)
{
    ModelFallback::learnWord(QStringLiteral("HTML"), false);
    EXPECT_EQ(ModelFallback::displayForm(QStringLiteral("html")), QStringLiteral("HTML"));
    EXPECT_FALSE(ModelFallback::unigramCasingVotes().contains(QStringLiteral("html"))); // capitals never vote
    ModelFallback::learnWord(QStringLiteral("html"), false);
    EXPECT_FALSE(ModelFallback::unigramCasing().contains(QStringLiteral("html")));
    ModelFallback::learnWord(QStringLiteral("HTML"), false);
    ModelFallback::learnWord(QStringLiteral("Html"), false);
    EXPECT_FALSE(ModelFallback::unigramCasing().contains(QStringLiteral("html")));
    EXPECT_EQ(ModelFallback::unigramCasingVotes().value(QStringLiteral("html")), 0); // -1 then +1

    ModelFallback::learnWord(QStringLiteral("Berlin"), true);
    EXPECT_FALSE(ModelFallback::unigramCasingVotes().contains(QStringLiteral("berlin")));
    ModelFallback::learnWord(QStringLiteral("Berlin"), false);
    EXPECT_EQ(ModelFallback::displayForm(QStringLiteral("berlin")), QStringLiteral("berlin"));
    ModelFallback::learnWord(QStringLiteral("Berlin"), false);
    EXPECT_EQ(ModelFallback::displayForm(QStringLiteral("berlin")), QStringLiteral("Berlin"));

    for (int i = 0; i < 20; ++i)
        ModelFallback::learnWord(QStringLiteral("Rome"), false);
    EXPECT_EQ(ModelFallback::unigramCasingVotes().value(QStringLiteral("rome")), 12);
}

TEST_F(ModelFallbackTest, RecentWords)
{
    for (int i = 0; i < 45; ++i)
        ModelFallback::noteRecentWord(QStringLiteral("w%1").arg(i));
    ModelFallback::noteRecentWord(QStringLiteral("w10"));
    ModelFallback::noteRecentWord(QStringLiteral("x"));
    const QStringList& recent = ModelFallback::recentWords();
    EXPECT_EQ(recent.size(), 40);
    EXPECT_EQ(recent.front(), QStringLiteral("w10"));
    EXPECT_EQ(recent.count(QStringLiteral("w10")), 1);
    EXPECT_EQ(recent[1], QStringLiteral("w44"));
}

TEST_F(ModelFallbackTest, NothingIsLearnedWhileLearningIsOff)
{
    ModelFallback::setLearningEnabled(false);
    ModelFallback::learn(QStringLiteral("good morning to you"));
    ModelFallback::learnWord(QStringLiteral("Morning"), false);
    ModelFallback::recordAcceptedNextWord(QStringLiteral("good"), QStringLiteral("night"));
    EXPECT_TRUE(ModelFallback::personal().isEmpty());
    EXPECT_TRUE(ModelFallback::personalTrigrams().isEmpty());
    EXPECT_TRUE(ModelFallback::personalUnigrams().isEmpty());
    EXPECT_TRUE(ModelFallback::recentWords().isEmpty());
    EXPECT_FALSE(ModelFallback::isSaveArmed());
}

} // namespace

namespace {

TEST(ModelFallbackTokenize, WordTokensInTextOrderWithTheirCase)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"I can't go, it's late!", {s("I"), s("can't"), s("go"), s("it's"), s("late")}},
        {"l\u2019\u00E9t\u00E9 \U0001F600 ok", {s("l\u2019\u00E9t\u00E9"), s("ok")}},
        {"e-mail bob@example.com", {s("e"), s("mail"), s("bob"), s("example"), s("com")}},
        {"  ...  ", {}},
        {"room 101", {s("room"), s("101")}},
    };
    for (const auto& [text, tokens] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ModelFallback::tokenize(s(text)), tokens);
    }
}

} // namespace
