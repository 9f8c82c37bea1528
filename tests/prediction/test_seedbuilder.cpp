#include "seedbuilder.h"

#include "prediction/ngramseeds.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

QStringList listOf(const QJsonObject& contexts, const QString& key)
{
    QStringList out;
    for (const QJsonValue& word : contexts.value(key).toArray())
        out.append(word.toString());
    return out;
}

// Next words follow smoothed estimates: after "we went", the word seen there comes first, the
// strong words after "went" follow although never seen after "we went", ahead of a word seen
// there once; a trigram context whose first five words are its last word's first five anyway is
// left out.
TEST(SeedBuilder, TrigramListsMixInTheBigramWordsTheyAreLikelierThan)
{
    seedbuilder::Model model;
    const QList<QPair<const char*, int>> sentences{{"They went home.", 20}, {"They went out.", 10},
        {"You went away.", 9}, {"You went back.", 8}, {"You went in.", 7}, {"We went north.", 3},
        {"We went south.", 1}};
    for (const auto& [sentence, times] : sentences)
        for (int i = 0; i < times; ++i)
            model.add(QString::fromUtf8(sentence));

    const QJsonObject seeds = seedbuilder::build(model, seedbuilder::Limits{});
    const QJsonObject bigrams = seeds.value(QStringLiteral("bigrams")).toObject();
    const QJsonObject trigrams = seeds.value(QStringLiteral("trigrams")).toObject();
    EXPECT_EQ(listOf(bigrams, QStringLiteral("went")), QStringList({QStringLiteral("home"), QStringLiteral("out"),
        QStringLiteral("away"), QStringLiteral("back"), QStringLiteral("in"), QStringLiteral("north"), QStringLiteral("south")}));
    EXPECT_EQ(listOf(trigrams, trigramKey(QStringLiteral("we"), QStringLiteral("went"))),
              QStringList({QStringLiteral("north"), QStringLiteral("home"), QStringLiteral("out"), QStringLiteral("away"),
                  QStringLiteral("back"), QStringLiteral("in"), QStringLiteral("south")}));
    EXPECT_FALSE(trigrams.contains(trigramKey(QStringLiteral("they"), QStringLiteral("went"))));
    EXPECT_EQ(seeds.value(QStringLiteral("unigrams")).toArray().first().toString(), QStringLiteral("went"));
}

} // namespace
