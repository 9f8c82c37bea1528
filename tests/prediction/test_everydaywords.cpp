#include "enginesuggester.h"
#include "modelfallbackfixture.h"

#include <QFileInfo>

namespace {

// Everyday conversational words are offered from their first three letters, at the start of a
// field and mid-sentence, through the whole engine (shipped seeds and the system dictionary).
TEST_F(ModelFallbackTest, EverydayWordsAreOfferedFromTheirFirstThreeLetters)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    ModelFallback::setSeedResourcePath(ModelFallback::bundledSeedPath);
    ModelFallback::setLearningEnabled(false);
    ASSERT_FALSE(ModelFallback::bundleNgrams().isEmpty());
    EngineSuggester suggester;

    const QStringList words{QStringLiteral("hello"), QStringLiteral("thanks"), QStringLiteral("please"), QStringLiteral("tomorrow"), QStringLiteral("weekend"),
        QStringLiteral("meeting"), QStringLiteral("maybe"), QStringLiteral("sorry"), QStringLiteral("awesome"), QStringLiteral("okay"), QStringLiteral("yeah"), QStringLiteral("great"),
        QStringLiteral("tonight"), QStringLiteral("birthday"), QStringLiteral("dinner"), QStringLiteral("lunch"), QStringLiteral("coffee"), QStringLiteral("morning"),
        QStringLiteral("really"), QStringLiteral("probably"), QStringLiteral("hopefully"), QStringLiteral("actually"), QStringLiteral("everyone"), QStringLiteral("family"),
        QStringLiteral("weather"), QStringLiteral("movie"), QStringLiteral("guess"), QStringLiteral("kids"), QStringLiteral("sure"), QStringLiteral("love")};
    const QStringList contexts{QString(), QStringLiteral("We said ")};
    constexpr int chips = 9;
    for (const QString& context : contexts) {
        for (const QString& word : words) {
            const QString typed = context + word.left(3);
            SCOPED_TRACE(typed.toStdString());
            const QStringList offered = suggester.suggest(typed, chips);
            EXPECT_TRUE(offered.contains(word, Qt::CaseInsensitive)) << offered.join(u", ").toStdString();
        }
    }
}

} // namespace
