/*
 * Builds word-sequence and correction counts from dictated text and keeps them in the defaults
 * store as JSON. The tables sit in one process-wide state: an accessor loads its table on first
 * use, and the recording functions change it in memory, hold it to a cap and mark it as unsaved.
 * One debounce timer then leads to saveNow(), which writes the marked tables; flushPendingSaves()
 * does the same without the wait. A pending flag must be set before schedulePersistIfNeeded() is
 * called, since no timer starts without one.
 */
#include "dictation/dictationlearner.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <optional>

namespace DictationLearner {

namespace {

constexpr int innerCap = 32;
constexpr int innerKeep = 16;
constexpr int bigramContextCap = 4000;
constexpr int trigramContextCap = 2500;
constexpr int correctionsCap = 2000;
constexpr int correctionPairsCap = 500;
constexpr qint64 decayIntervalSeconds = 604800;

// An absent table has not been read yet, unlike an empty one. The pending flags mark unsaved
// changes, and saveDebounceTask is set only while a save is scheduled. Corrections and pairs share
// one flag and are written together.
struct State
{
    std::optional<Table> personal;
    std::optional<Table> personalTrigrams;
    std::optional<Counts> personalCorrections;
    std::optional<Counts> pairs;
    bool pendingBigramSave = false;
    bool pendingTrigramSave = false;
    bool pendingCorrectionSave = false;
    std::unique_ptr<Timer> saveDebounceTask;
    bool learningEnabled = true;
    std::function<void()> changeHandler;
};

State& state()
{
    static State s;
    return s;
}

DefaultsStore& defaults()
{
    return platform::service<DefaultsStore>();
}

// A missing value, broken JSON or a JSON array gives an empty object, so the table then starts out
// empty.
QJsonObject readObject(QStringView key)
{
    const auto data = defaults().dataReading(key.toString());
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    return document.isObject() ? document.object() : QJsonObject();
}

Counts countsFrom(const QJsonObject& object)
{
    Counts counts;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isDouble())
            counts.insert(it.key(), it.value().toInteger());
    }
    return counts;
}

Table tableFrom(const QJsonObject& object)
{
    Table table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            continue;
        Counts inner = countsFrom(it.value().toObject());
        if (!inner.isEmpty())
            table.insert(it.key(), inner);
    }
    return table;
}

QJsonObject objectFrom(const Counts& counts)
{
    QJsonObject object;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject objectFrom(const Table& table)
{
    QJsonObject object;
    for (auto it = table.begin(); it != table.end(); ++it)
        object.insert(it.key(), objectFrom(it.value()));
    return object;
}

void write(QStringView key, const QJsonObject& object)
{
    defaults().setValue(key.toString(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Loads on the first call and returns the live table. The reference stays good until
// resetForTesting() drops the table, and a change made through it is saved only if
// pendingBigramSave is set too.
Table& personal()
{
    auto& s = state().personal;
    if (!s)
        s = tableFrom(readObject(bigramsKey));
    return *s;
}

Table& personalTrigrams()
{
    auto& s = state().personalTrigrams;
    if (!s)
        s = tableFrom(readObject(trigramsKey));
    return *s;
}

Counts& personalCorrections()
{
    auto& s = state().personalCorrections;
    if (!s)
        s = countsFrom(readObject(correctionsKey));
    return *s;
}

Counts& pairs()
{
    auto& s = state().pairs;
    if (!s)
        s = countsFrom(readObject(correctionPairsKey));
    return *s;
}

void notifyChanged()
{
    if (state().changeHandler)
        state().changeHandler();
}

// The `keep` entries with the highest counts.
void keepHighest(Counts& counts, qsizetype keep)
{
    QList<std::pair<QString, qint64>> entries;
    entries.reserve(counts.size());
    for (auto it = counts.begin(); it != counts.end(); ++it)
        entries.append({it.key(), it.value()});
    // Equal counts fall back to key order, because hash order varies and would make the cut
    // unpredictable: b=2, a=2, c=5 with keep 2 leaves c and a.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    entries.resize(std::min(entries.size(), keep));
    counts.clear();
    for (const auto& [key, value] : entries)
        counts.insert(key, value);
}

// Adds weight to one follower of a context. The 33rd distinct follower cuts the list to the 16
// highest, which leaves room for 16 more before the next cut.
void countNext(Table& table, const QString& context, const QString& next, qint64 weight)
{
    Counts& inner = table[context];
    inner[next] += weight;
    if (inner.size() > innerCap)
        keepHighest(inner, innerKeep);
}

// Totals the follower counts of each context, lets ModelFallback::retainedKeys choose from those
// totals, and erases the contexts it did not choose. A table at or below the cap is left as it is.
void boundContexts(Table& table, qsizetype cap)
{
    if (table.size() <= cap)
        return;
    QList<QPair<QString, qint64>> totals;
    totals.reserve(table.size());
    for (auto it = table.begin(); it != table.end(); ++it) {
        qint64 total = 0;
        for (const qint64 count : it.value())
            total += count;
        totals.append({it.key(), total});
    }
    const QSet<QString> kept = ModelFallback::retainedKeys(totals, cap);
    for (auto it = table.begin(); it != table.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = table.erase(it);
    }
}

void trimIfNeeded()
{
    boundContexts(personal(), bigramContextCap);
    boundContexts(personalTrigrams(), trigramContextCap);
}

// A word a pair or triple may hold: short and not secret-looking.
bool isLearnableWord(const QString& word)
{
    return !word.isEmpty() && word.size() <= maxWordLength && !ModelFallback::looksLikeSecret(word);
}

void saveNow()
{
    State& s = state();
    if (s.pendingBigramSave) {
        s.pendingBigramSave = false;
        write(bigramsKey, objectFrom(personal()));
    }
    if (s.pendingTrigramSave) {
        s.pendingTrigramSave = false;
        write(trigramsKey, objectFrom(personalTrigrams()));
    }
    if (s.pendingCorrectionSave) {
        s.pendingCorrectionSave = false;
        write(correctionsKey, objectFrom(personalCorrections()));
        write(correctionPairsKey, objectFrom(pairs()));
    }
}

// Starts one timer for a batch of changes. A running timer is not restarted, so steady dictation
// cannot keep pushing the save back: changes at 0 ms and 900 ms are both written at about 1000 ms.
void schedulePersistIfNeeded()
{
    State& s = state();
    if (!(s.pendingBigramSave || s.pendingTrigramSave || s.pendingCorrectionSave) || s.saveDebounceTask)
        return;
    s.saveDebounceTask = platform::service<Clock>().createTimer();
    Timer* timer = s.saveDebounceTask.get();
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, timer, [timer] {
        // The timer is still emitting its signal here, so it goes to deleteLater() and is not
        // destroyed on the spot. Emptying saveDebounceTask also lets the next change schedule a
        // new save.
        if (state().saveDebounceTask.get() == timer)
            state().saveDebounceTask.release()->deleteLater();
        saveNow();
    });
    timer->start(saveDelay);
}

bool removeNextWord(Table& table, const QString& word)
{
    bool removed = false;
    for (auto it = table.begin(); it != table.end();) {
        // remove() stands first because || would skip it once removed is true, leaving the word in
        // later contexts.
        removed = it.value().remove(word) > 0 || removed;
        if (it.value().isEmpty())
            it = table.erase(it);
        else
            ++it;
    }
    return removed;
}

} // namespace

bool learningEnabled()
{
    return state().learningEnabled;
}

void setLearningEnabled(bool enabled)
{
    state().learningEnabled = enabled;
}

void setChangeHandler(std::function<void()> handler)
{
    state().changeHandler = std::move(handler);
}

// Walks the word boundaries and keeps the pieces that hold a letter or digit: "Hi, Bob" splits
// into "Hi", a comma, a space and "Bob", and gives "Hi" and "Bob".
QStringList tokenize(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        const QStringView piece = QStringView(text).mid(start, end - start);
        if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            out.append(piece.toString());
        start = end;
    }
    return out;
}

// Counts followers of one word and of two words, in lower case. "Call me back" adds me after call
// and back after me to the bigrams, and back after the joined key of call and me to the trigrams.
// Words are filtered after splitting, so an unlearnable word breaks the sequence and its
// neighbours are not counted as adjacent.
void ingest(const QString& text, qint64 weight)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2)
        return;
    QStringList words = tokenize(trimmed);
    if (words.size() < 2)
        return;
    for (QString& word : words)
        word = word.toLower();
    bool countedPair = false;
    bool countedTriple = false;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (isLearnableWord(words.at(i)) && isLearnableWord(words.at(i + 1))) {
            countNext(personal(), words.at(i), words.at(i + 1), weight);
            countedPair = true;
        }
    }
    for (qsizetype i = 0; i + 2 < words.size(); ++i) {
        if (isLearnableWord(words.at(i)) && isLearnableWord(words.at(i + 1)) && isLearnableWord(words.at(i + 2))) {
            countNext(personalTrigrams(), words.at(i) + separator + words.at(i + 1), words.at(i + 2), weight);
            countedTriple = true;
        }
    }
    trimIfNeeded();
    State& s = state();
    // The old flag is kept, or a text that counts nothing would cancel a save still due from an
    // earlier one.
    s.pendingBigramSave = s.pendingBigramSave || countedPair;
    s.pendingTrigramSave = s.pendingTrigramSave || countedTriple;
    schedulePersistIfNeeded();
    notifyChanged();
}

void recordCorrectedTokens(const QStringList& tokens)
{
    if (!learningEnabled())
        return;
    bool counted = false;
    for (const QString& token : tokens) {
        const QString word = token.trimmed().toLower();
        if (!isLearnableWord(word))
            continue;
        personalCorrections()[word] += 3;
        counted = true;
    }
    if (!counted)
        return;
    if (personalCorrections().size() > correctionsCap)
        keepHighest(personalCorrections(), correctionsCap);
    state().pendingCorrectionSave = true;
    schedulePersistIfNeeded();
    notifyChanged();
}

// The key joins the lower-cased original and the correction in its own case, so "Jon" fixed to
// "John" is counted under jon, separator, John. A change of case alone still counts. Pairs do not
// enter the learned-word scores, so no change is notified.
qint64 recordCorrectionPair(const QString& original, const QString& corrected)
{
    if (!learningEnabled())
        return 0;
    const QString o = original.trimmed().toLower();
    const QString c = corrected.trimmed();
    if (o.isEmpty() || c.isEmpty() || original == corrected || ModelFallback::looksLikeSecret(o)
        || ModelFallback::looksLikeSecret(c))
        return 0;
    const QString key = o + separator + c;
    const qint64 n = pairs().value(key, 0) + 1;
    pairs().insert(key, n);
    if (pairs().size() > correctionPairsCap)
        keepHighest(pairs(), correctionPairsCap);
    state().pendingCorrectionSave = true;
    schedulePersistIfNeeded();
    return n;
}

// Decays once when at least 604800 s have passed since the stored time, however many intervals
// that covers. The first run finds no stored time, so it records the present one and decays
// nothing.
void applyTimeDecayIfDue()
{
    const QDateTime now = platform::service<Clock>().now();
    const auto last = defaults().dateReading(lastDecayAtKey.toString());
    if (last && last->secsTo(now) < decayIntervalSeconds)
        return;
    defaults().setValue(lastDecayAtKey.toString(), now);
    if (!last)
        return;
    State& s = state();
    // Each decay call stands left of ||; on the right it would be skipped whenever a save was
    // already pending.
    s.pendingBigramSave = ModelFallback::decayStore(personal()) || s.pendingBigramSave;
    s.pendingTrigramSave = ModelFallback::decayStore(personalTrigrams()) || s.pendingTrigramSave;
    s.pendingCorrectionSave = ModelFallback::decayCounts(personalCorrections()) || s.pendingCorrectionSave;
    schedulePersistIfNeeded();
    notifyChanged();
}

// Removes the word where learnedWordSummaries() would score it, as a follower or a correction, and
// drops pairs whose corrected side equals it in any case. Saves and notifies only if something was
// found.
void forget(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w.isEmpty())
        return;
    const bool fromPairs = removeNextWord(personal(), w);
    const bool fromTriples = removeNextWord(personalTrigrams(), w);
    bool fromCorrections = personalCorrections().remove(w) > 0;
    for (auto it = pairs().begin(); it != pairs().end();) {
        if (it.key().section(separator, -1).toLower() == w) {
            it = pairs().erase(it);
            fromCorrections = true;
        } else {
            ++it;
        }
    }
    if (!(fromPairs || fromTriples || fromCorrections))
        return;
    State& s = state();
    s.pendingBigramSave = true;
    s.pendingTrigramSave = true;
    s.pendingCorrectionSave = s.pendingCorrectionSave || fromCorrections;
    schedulePersistIfNeeded();
    notifyChanged();
}

// Adds up a word's counts over both tables and the corrections: 2 as a bigram follower, 1 as a
// trigram follower and 3 from a correction score 6. The limit is applied after sorting, so it
// keeps the highest scores; a negative limit returns the whole list.
QList<LearnedWordSummary> learnedWordSummaries(int limit, qint64 minimumScore)
{
    Counts scores;
    for (const Table* table : {&personal(), &personalTrigrams()}) {
        for (const Counts& inner : *table) {
            for (auto it = inner.begin(); it != inner.end(); ++it)
                scores[it.key()] += it.value();
        }
    }
    for (auto it = personalCorrections().begin(); it != personalCorrections().end(); ++it)
        scores[it.key()] += it.value();
    QList<LearnedWordSummary> list;
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        if (it.key().size() <= maxWordLength && it.value() >= minimumScore)
            list.append({it.key(), it.value()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(list.begin(), list.end(), [&](const LearnedWordSummary& a, const LearnedWordSummary& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return collator.compare(a.word, b.word) < 0;
    });
    if (limit >= 0 && list.size() > limit)
        list.resize(limit);
    return list;
}

void flushPendingSaves()
{
    // Moving the task out leaves the state free to schedule again, and stopping it keeps the timer
    // from firing before its deferred deletion.
    if (auto task = std::move(state().saveDebounceTask)) {
        task->stop();
        task.release()->deleteLater();
    }
    saveNow();
}

const Table& bigrams()
{
    return personal();
}

const Table& trigrams()
{
    return personalTrigrams();
}

const Counts& corrections()
{
    return personalCorrections();
}

const Counts& correctionPairs()
{
    return pairs();
}

// Absent tables make the accessors read the store again. Stored values stay, the time of the last
// decay included.
void resetForTesting()
{
    State& s = state();
    if (s.saveDebounceTask)
        s.saveDebounceTask->stop();
    s.saveDebounceTask.reset();
    s.personal.reset();
    s.personalTrigrams.reset();
    s.personalCorrections.reset();
    s.pairs.reset();
    s.pendingBigramSave = s.pendingTrigramSave = s.pendingCorrectionSave = false;
    s.learningEnabled = true;
    s.changeHandler = nullptr;
}

} // namespace DictationLearner
