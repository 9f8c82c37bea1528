#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Counts of a training text and the seed document chosen from them.
namespace seedbuilder {

using Counts = QHash<QString, qint64>;
using Contexts = QHash<QString, Counts>;

// How next words are ordered within a context.
enum class Ranking {
    // By raw count; a trigram list holds only words seen after its two words.
    Counts,
    // By interpolated Kneser-Ney probability: trigram lists mix in their last word's bigram
    // words where those are likelier than a rarely seen continuation.
    Smoothed,
};

struct Limits
{
    qsizetype unigrams = 60000;
    qsizetype bigramContexts = 40000;
    qsizetype bigramNextWords = 1000;
    qsizetype trigramContexts = 15000;
    qsizetype trigramNextWords = 12;
    qint64 minCount = 1;
    qint64 trigramMinCount = 2;
    // Words seen once still belong in the word list: completing a rare word saves the most keys.
    qint64 unigramMinCount = 1;
    // The share of the spoken word list in the unigram ranks (0 = the training text alone).
    double spokenWeight = 0.5;
    qint64 spokenMinCount = 2;
    Ranking ranking = Ranking::Smoothed;
    // Suggestions a user sees after a space: a trigram context is worth keeping by what it
    // changes among its first this many words.
    qsizetype shownNextWords = 5;
};

struct Model
{
    Counts unigrams;
    Counts spoken; // the spoken word list, when given
    Contexts bigrams;
    Contexts trigrams;

    void add(const QString& sentence);
};

// A spoken word-frequency list ([{"word": ..., "count": ...}, ...]) folded onto the training
// text's tokens, into `model.spoken`.
bool readSpoken(const QString& path, Model& model, QString& error);

// {"unigrams": [...], "bigrams": {...}, "trigrams": {...}}
QJsonObject build(const Model& model, const Limits& limits);

} // namespace seedbuilder
