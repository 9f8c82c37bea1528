/*
 * Holds the learned word data and the bundled seeds behind next-word prediction, loading each from
 * storage on first use. The personal stores live in one State, are read through accessors that
 * fill them from the defaults store, and are written back by a delayed save according to the
 * pending flags. Seeds are parsed once per SeedLoad, on a pool thread or in the caller that needs
 * them at once, and then adopted into the State, which runs the waiters. The State has no lock, so
 * pool work hands its result to the application's thread, and a generation number discards results
 * from before a reset.
 */
#include "prediction/modelfallback_p.h"

#include "platform/defaultsstore.h"
#include "platform/freedmemory.h"
#include "platform/service.h"
#include "prediction/wordcharacters.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

// Outside any namespace, as the resource macro requires. The resource lives in a static library
// and nothing else references it, so it has to be pulled in by name.
static void registerSeedResource()
{
    // Seeds can be loaded from pool threads as well as from the caller's, so the registration is
    // guarded to run once.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(ngramseeds); });
}

namespace modelfallback_p {

namespace {

// A reset replaces the whole object, so a reference taken from state() or from a store accessor
// must not be kept across one.
std::unique_ptr<State> g_state = std::make_unique<State>();
// Read by seed loads on pool threads, so that a load the model was reset under is skipped.
std::atomic<quint64> g_generation{0};
QString g_seedPath = ModelFallback::bundledSeedPath;

DefaultsStore& defaults()
{
    return platform::service<DefaultsStore>();
}

// A missing key and unreadable JSON both end as a null document, whose object() is empty, so the
// loaders start from an empty store in either case.
QJsonDocument readJson(const QString& key)
{
    const auto data = defaults().dataReading(key);
    if (!data)
        return {};
    return QJsonDocument::fromJson(*data);
}

// JSON numbers arrive as doubles: 3.0 counts as whole, 2.5 does not, and a string such as "3" is
// refused.
bool isWholeNumber(const QJsonValue& v)
{
    return v.isDouble() && std::floor(v.toDouble()) == v.toDouble();
}

// Entry by entry: a malformed context or count is dropped, the rest is kept.
NgramStore loadNgramStore(const QString& key)
{
    NgramStore store;
    const QJsonObject root = readJson(key).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            continue;
        NextWordCounts next;
        const QJsonObject inner = it.value().toObject();
        for (auto in = inner.begin(); in != inner.end(); ++in) {
            if (isWholeNumber(in.value()) && in.value().toInteger() > 0)
                next.insert(in.key(), in.value().toInteger());
        }
        // A context left with no valid count is not stored at all, so a loaded context has at
        // least one next word.
        if (!next.isEmpty())
            store.insert(it.key(), next);
    }
    return store;
}

// With positiveOnly unset, zero and negative numbers are kept too, which the casing votes need
// since they run both ways.
WordCounts loadCounts(const QString& key, bool positiveOnly)
{
    WordCounts counts;
    const QJsonObject root = readJson(key).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (isWholeNumber(it.value()) && (!positiveOnly || it.value().toInteger() > 0))
            counts.insert(it.key(), it.value().toInteger());
    }
    return counts;
}

// Lowers each word, so the lists built from it compare without regard to the case they were saved
// in. Two entries that differed only in case become equal here, and callers that need unique words
// remove the repeats themselves.
QStringList loadWordArray(const QString& key)
{
    QStringList out;
    const auto words = defaults().stringArrayReading(key);
    if (!words)
        return out;
    for (const QString& w : *words) {
        if (!w.isEmpty())
            out.append(w.toLower());
    }
    return out;
}

// Writes the nested shape loadNgramStore reads: an object of contexts, each an object of next
// words with their counts, such as {"of":{"the":3}}.
QByteArray encode(const NgramStore& store)
{
    QJsonObject root;
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        QJsonObject inner;
        for (auto in = it->cbegin(); in != it->cend(); ++in)
            inner.insert(in.key(), in.value());
        root.insert(it.key(), inner);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// A template because it serves both number maps (counts, votes) and the casing map, whose values
// are strings.
template <class Map>
QByteArray encodeFlat(const Map& map)
{
    QJsonObject root;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        root.insert(it.key(), it.value());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Writes only the groups whose flag is set and clears each flag after its write, so a second call
// with no change in between writes nothing.
void flushStep()
{
    State& s = state();
    if (s.pendingBigramSave) {
        defaults().setValue(ModelFallback::bigramsKey, encode(personalStore()));
        s.pendingBigramSave = false;
    }
    if (s.pendingTrigramSave) {
        defaults().setValue(ModelFallback::trigramsKey, encode(trigramStore()));
        s.pendingTrigramSave = false;
    }
    if (s.pendingUnigramSave) {
        // Counts, casing, votes and recent words share one flag and go out in one call, as they
        // are changed and saved as a group.
        defaults().setValues({
            {ModelFallback::unigramsKey, encodeFlat(unigramStore())},
            {ModelFallback::unigramCasingKey, encodeFlat(casingStore())},
            {ModelFallback::unigramCasingVotesKey, encodeFlat(votesStore())},
            {ModelFallback::recentWordsKey, recentStore()},
        });
        s.pendingUnigramSave = false;
    }
}

} // namespace

// Casing and votes are keyed by the same words as the counts; entries whose word is gone are
// erased. erase returns the next iterator, so the loops advance in just one of the two branches.
void keepOnlyWordsOf(const WordCounts& words)
{
    auto& casing = casingStore();
    for (auto it = casing.begin(); it != casing.end();)
        it = words.contains(it.key()) ? std::next(it) : casing.erase(it);
    auto& votes = votesStore();
    for (auto it = votes.begin(); it != votes.end();)
        it = words.contains(it.key()) ? std::next(it) : votes.erase(it);
}


State& state() { return *g_state; }
quint64 generation() { return g_generation; }

// Loads on first use and then keeps the store, even an empty one, so storage is read once per
// State. The accessors below follow the same pattern.
NgramStore& personalStore()
{
    auto& s = state().personal;
    if (!s)
        s = loadNgramStore(ModelFallback::bigramsKey);
    return *s;
}

NgramStore& trigramStore()
{
    auto& s = state().personalTrigrams;
    if (!s)
        s = loadNgramStore(ModelFallback::trigramsKey);
    return *s;
}

WordCounts& unigramStore()
{
    auto& s = state().personalUnigrams;
    if (!s)
        s = loadCounts(ModelFallback::unigramsKey, true);
    return *s;
}

QHash<QString, QString>& casingStore()
{
    auto& s = state().unigramCasing;
    if (!s) {
        // Created before the reading, so that a missing or empty saved value still leaves a
        // loaded, empty map.
        s.emplace();
        const QJsonObject root = readJson(ModelFallback::unigramCasingKey).object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.value().isString())
                s->insert(it.key(), it.value().toString());
        }
    }
    return *s;
}

WordCounts& votesStore()
{
    auto& s = state().unigramCasingVotes;
    if (!s) {
        s = loadCounts(ModelFallback::unigramCasingVotesKey, false);
        // Saved votes may lie outside the limit; clamping restores the range from -casingVoteLimit
        // to casingVoteLimit.
        for (auto& v : *s)
            v = std::clamp(v, -ModelFallback::casingVoteLimit, ModelFallback::casingVoteLimit);
    }
    return *s;
}

QStringList& recentStore()
{
    auto& s = state().recentWords;
    if (!s) {
        QStringList words = loadWordArray(ModelFallback::recentWordsKey);
        // Runs before the cut, so repeats do not use up places under the cap. The first of equal
        // words stays, and the cut keeps the front of the list.
        words.removeDuplicates();
        s = words.mid(0, ModelFallback::recentWordsCap);
    }
    return *s;
}

QSet<QString>& blockStore()
{
    auto& s = state().blocklist;
    if (!s) {
        const QStringList words = loadWordArray(ModelFallback::blocklistKey);
        s = QSet<QString>(words.cbegin(), words.cend());
    }
    return *s;
}

// Both memos hold scores derived from the counts and seeds, so code that changes either has to
// call this or old scores remain in use.
void clearMemo()
{
    state().contextScoresMemo.clear();
    state().contextScoresLookupMemo.clear();
}

void schedulePersistIfNeeded()
{
    State& s = state();
    if (!(s.pendingBigramSave || s.pendingTrigramSave || s.pendingUnigramSave))
        return;
    // A running timer is not restarted: changes made during the wait join the save already
    // planned, and steady typing cannot push it back indefinitely.
    if (s.saveDebounceTask)
        return;
    s.saveDebounceTask = platform::service<Clock>().createTimer();
    Timer* timer = s.saveDebounceTask.get();
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, timer, [timer] {
        // The timer is being emitted from: let it go after this returns.
        if (state().saveDebounceTask.get() == timer)
            state().saveDebounceTask.release()->deleteLater();
        flushStep();
    });
    timer->start(ModelFallback::saveDelay);
}

// Start and length count UTF-16 units of the original text: "Hi, you" gives "Hi" at 0 with length
// 2 and "you" at 4 with length 3.
QList<Token> tokenizeWithRanges(const QString& text)
{
    QList<Token> tokens;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        // A segment is a token when it holds a letter or a number; white space, punctuation
        // and symbols (emoji) are not tokens.
        const QStringView segment = QStringView(text).mid(start, end - start);
        bool isWord = false;
        for (qsizetype i = 0; i < segment.size() && !isWord; ++i) {
            const QChar c = segment[i];
            // Letters outside the basic plane take two units, and neither half is a letter by
            // itself, so the pair is joined before the test and its second half skipped.
            if (c.isHighSurrogate() && i + 1 < segment.size()) {
                const char32_t s = QChar::surrogateToUcs4(c, segment[i + 1]);
                isWord = QChar::isLetterOrNumber(s);
                ++i;
            } else {
                isWord = c.isLetterOrNumber();
            }
        }
        if (isWord)
            tokens.append(Token{segment.toString(), start, end - start});
        start = end;
    }
    return tokens;
}

// Adds to the count and, once the context has more next words than the cap, keeps the highest
// counts only. The word just added can be among those dropped if its count is low, and which of
// several equal counts survive is not defined.
void countNextWord(NgramStore& store, const QString& context, const QString& next, qint64 amount)
{
    NextWordCounts& counts = store[context];
    counts[next] += amount;
    if (counts.size() > ModelFallback::nextWordMapCap) {
        QList<QPair<qint64, QString>> ranked;
        ranked.reserve(counts.size());
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            ranked.append({it.value(), it.key()});
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        NextWordCounts kept;
        // Reads the first nextWordMapKeep entries without checking the size, so that constant must
        // not exceed nextWordMapCap + 1, the smallest size that gets here.
        for (qsizetype i = 0; i < ModelFallback::nextWordMapKeep; ++i)
            kept.insert(ranked[i].second, ranked[i].first);
        counts = kept;
    }
    clearMemo();
}

void applyUnigramCap()
{
    WordCounts& words = unigramStore();
    if (words.size() <= ModelFallback::unigramCap)
        return;
    QList<QPair<QString, qint64>> entries;
    entries.reserve(words.size());
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        entries.append({it.key(), it.value()});
    // retainedKeys picks the words to keep; casing and votes are then cut to the same set, so no
    // entry is left for a word without a count.
    const QSet<QString> keep = ModelFallback::retainedKeys(entries, ModelFallback::unigramCap);
    for (auto it = words.begin(); it != words.end();)
        it = keep.contains(it.key()) ? std::next(it) : words.erase(it);
    keepOnlyWordsOf(words);
}

} // namespace modelfallback_p

using namespace modelfallback_p;

// ---- Seeds -----------------------------------------------------------------------------------

QString ModelFallback::seedResourcePath() { return g_seedPath; }

// Only stores the path. Seeds already cached stay in use, while loadBundledNgramSeeds reads the
// new path at its next call.
void ModelFallback::setSeedResourcePath(const QString& path)
{
    g_seedPath = path;
}

static NgramSeeds loadSeedsFrom(const QString& path)
{
    registerSeedResource();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The embedded seeds are read in place, and their pages leave the resident set once parsed:
    // nothing reads them again.
    if (const uchar* mapped = file.map(0, file.size())) {
        // fromRawData does not copy, so the file must stay open and mapped until the parse is
        // done. Pages are released only for resource paths, which start with ":". If mapping
        // fails, the file is read into memory instead.
        auto seeds = NgramSeeds::fromDeflate(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()));
        if (path.startsWith(u':'))
            releaseReadOnlyPages(mapped, file.size());
        return seeds.value_or(NgramSeeds{});
    }
    return NgramSeeds::fromDeflate(file.readAll()).value_or(NgramSeeds{});
}

namespace {

// Counts finished parses across resets; the caller count below it starts again at 0 with each
// reset.
std::atomic<qint64> g_seedParseCount{0};
std::atomic<int> g_seedLoadCallers{0};
std::function<void()> g_seedParseHook;

// Shared by the warm-up and bundleNgrams, so both reach the same once-only parse.
std::shared_ptr<SeedLoad> currentSeedLoad()
{
    auto& load = state().seedLoad;
    if (!load)
        load = std::make_shared<SeedLoad>(g_seedPath);
    return load;
}

void adoptSeeds(std::shared_ptr<const NgramSeeds> seeds)
{
    State& s = state();
    // A warm-up and a direct bundleNgrams call can both deliver. The second delivery stops here,
    // leaving the seeds in place and the waiters not run twice.
    if (s.cachedBundleNgrams)
        return;
    s.cachedBundleNgrams = std::move(seeds);
    clearMemo();
    // Waiters may add waiters or reset the model: run the ones taken now, from a local list.
    const auto waiters = std::exchange(s.seedWaiters, {});
    for (const auto& waiter : waiters)
        waiter();
}

} // namespace

// A caller that arrives during the parse blocks in call_once until it ends, then gets the same
// seeds. The caller count goes up before that wait, so it includes callers still blocked.
const std::shared_ptr<const NgramSeeds>& modelfallback_p::SeedLoad::seeds()
{
    ++g_seedLoadCallers;
    std::call_once(m_once, [this] {
        if (g_seedParseHook)
            g_seedParseHook();
        m_seeds = std::make_shared<const NgramSeeds>(loadSeedsFrom(m_path));
        ++g_seedParseCount;
        // The document parsed into the seeds took ten times their size.
        releaseFreedMemory();
    });
    return m_seeds;
}

NgramSeeds ModelFallback::loadBundledNgramSeeds()
{
    return loadSeedsFrom(g_seedPath);
}

void ModelFallback::warmBundledSeeds()
{
    State& s = state();
    // Does nothing if the seeds are cached or a load exists, and without an application object
    // there is no event loop to deliver the result.
    if (s.cachedBundleNgrams || s.seedLoad || !QCoreApplication::instance())
        return;
    registerSeedResource();
    const quint64 startedIn = g_generation;
    // The capture creates the load on the calling thread, before the task starts, so a
    // bundleNgrams call made meanwhile finds it and waits for it.
    QThreadPool::globalInstance()->start([startedIn, load = currentSeedLoad()] {
        if (startedIn != g_generation)
            return; // reset before the load began: nobody wants these seeds
        auto seeds = load->seeds();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [startedIn, seeds] {
            if (startedIn == g_generation) // else the model was reset meanwhile
                adoptSeeds(seeds);
        }, Qt::QueuedConnection);
    });
}

// Runs the callback at once, inside this call, when the seeds are cached; otherwise it runs when
// they are adopted. It is stored before the warm-up begins and also rides on a load already under
// way.
void ModelFallback::whenSeedsReady(std::function<void()> then)
{
    if (hasCachedSeeds()) {
        then();
        return;
    }
    state().seedWaiters.push_back(std::move(then));
    warmBundledSeeds();
}

// Blocks for the whole parse when no load has finished yet, and runs the waiting callbacks before
// it returns.
const NgramSeeds& ModelFallback::bundleNgrams()
{
    State& s = state();
    if (!s.cachedBundleNgrams)
        adoptSeeds(currentSeedLoad()->seeds()); // waits for a warm-up already under way
    return *s.cachedBundleNgrams;
}

qint64 ModelFallback::seedParseCount() { return g_seedParseCount; }
int ModelFallback::seedLoadCallersForTesting() { return g_seedLoadCallers; }
void ModelFallback::setSeedParseHookForTesting(std::function<void()> hook) { g_seedParseHook = std::move(hook); }

bool ModelFallback::hasCachedSeeds() { return state().cachedBundleNgrams != nullptr; }
std::shared_ptr<const NgramSeeds> ModelFallback::cachedSeeds() { return state().cachedBundleNgrams; }

// ---- Readable state --------------------------------------------------------------------------

const NgramStore& ModelFallback::personal() { return personalStore(); }
const NgramStore& ModelFallback::personalTrigrams() { return trigramStore(); }
const QHash<QString, qint64>& ModelFallback::personalUnigrams() { return unigramStore(); }
const QHash<QString, QString>& ModelFallback::unigramCasing() { return casingStore(); }
const QHash<QString, qint64>& ModelFallback::unigramCasingVotes() { return votesStore(); }
const QStringList& ModelFallback::recentWords() { return recentStore(); }
const QSet<QString>& ModelFallback::blocklist() { return blockStore(); }
bool ModelFallback::learningEnabled() { return state().learningEnabled; }
void ModelFallback::setLearningEnabled(bool enabled) { state().learningEnabled = enabled; }
std::optional<QString> ModelFallback::adoptedContextPartial() { return state().adoptedContextPartial; }
void ModelFallback::setAdoptedContextPartial(const std::optional<QString>& partial) { state().adoptedContextPartial = partial; }
bool ModelFallback::learnsOnlyDictionaryWords() { return state().onlyDictionaryWords; }
void ModelFallback::setLearnsOnlyDictionaryWords(bool only) { state().onlyDictionaryWords = only; }
qint64 ModelFallback::contextScoreComputeCount() { return state().contextScoreComputeCount; }
bool ModelFallback::isSaveArmed() { return state().saveDebounceTask != nullptr; }

QStringList ModelFallback::tokenize(const QString& text)
{
    QStringList out;
    for (const Token& t : tokenizeWithRanges(text))
        out.append(t.text);
    return out;
}

// ---- Saving ----------------------------------------------------------------------------------

void ModelFallback::flushPendingSaves()
{
    // Taken out of the State before the write, so isSaveArmed turns false and the next change arms
    // a new timer.
    if (auto task = std::move(state().saveDebounceTask)) {
        task->stop();
        task.release()->deleteLater();
    }
    flushStep();
}

// ---- Tests -----------------------------------------------------------------------------------

void ModelFallback::resetForTesting()
{
    // Unsaved changes are dropped, not written: the new State starts without pending flags and
    // reloads its stores from the defaults on first use.
    if (g_state && g_state->saveDebounceTask)
        g_state->saveDebounceTask->stop();
    g_state = std::make_unique<State>();
    // Makes seed tasks begun earlier fail their check, so they cannot fill the new State.
    ++g_generation;
    g_seedPath = bundledSeedPath;
    g_seedLoadCallers = 0;
    g_seedParseHook = nullptr;
}
