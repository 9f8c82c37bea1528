#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/predictionrowview.h"
#include "keyboard/suggestionchipview.h"
#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"
#include "recordingsession.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// The views alone, fed the most frequent words of the shipped seeds that complete the prefix.
QStringList commonWordsStartingWith(const QString& prefix, int count)
{
    ModelFallback::resetForTesting();
    const NgramSeeds& seeds = ModelFallback::bundleNgrams();
    QList<QPair<qint64, QString>> ranked;
    for (NgramSeeds::WordId id = 0; id < NgramSeeds::WordId(seeds.unigramCount()); ++id)
        if (seeds.word(id).startsWith(prefix) && seeds.word(id) != prefix)
            ranked.append({*seeds.unigramRank(seeds.word(id)), seeds.word(id).toString()});
    std::sort(ranked.begin(), ranked.end());
    QStringList words;
    for (const auto& [rank, word] : std::as_const(ranked))
        if (words.size() < count)
            words.append(word);
    ModelFallback::resetForTesting();
    return words;
}

} // namespace

// The panel as a user first sees it: QWERTY, the default theme, and words for "hel". The
// picture in docs/ comes from the application's test over the real prediction engine
// (tests/app, KeyboardScreenshotShowsTheEnginesWordsForHel).
TEST(KeyboardScreenshot, PanelShowsPredictionsForHel)
{
    RecordingSession session;
    session.offer.words = commonWordsStartingWith(QStringLiteral("hel"), 8);
    ASSERT_FALSE(session.offer.words.isEmpty());

    KeyboardPanelView view(session);
    view.resize(980, 387);
    view.show();
    session.publishSuggestions();

    const auto& chips = view.predictionRow()->chips();
    ASSERT_FALSE(chips.isEmpty());
    EXPECT_LE(chips.size(), suggestionRowCapacity);
    for (const SuggestionChipView* chip : chips)
        EXPECT_TRUE(chip->text().startsWith(QStringLiteral("hel"), Qt::CaseInsensitive)) << chip->text().toStdString();
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("key-q.q")), nullptr);

    const QPixmap picture = view.grab();
    EXPECT_EQ(picture.size(), QSize(980, 387) * picture.devicePixelRatio());
}
