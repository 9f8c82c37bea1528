#include "platform/linux/hunspellspellchecker.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <hunspell.hxx>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const Log logger(u"spellcheck");

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// An index build frees tens of megabytes of temporaries on its worker thread; glibc keeps them
// in that thread's arena unless asked to hand them back.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

HunspellSpellChecker::HunspellSpellChecker(const QString& directory, const QString& language)
    : m_affPath(QDir(directory).filePath(language + QStringLiteral(".aff")))
    , m_dicPath(QDir(directory).filePath(language + QStringLiteral(".dic")))
{
    if (!QFileInfo::exists(m_affPath) || !QFileInfo::exists(m_dicPath)) {
        logger.error(u"no hunspell dictionary %1 in %2", {pub(language), pub(directory)});
        std::call_once(m_loadOnce, [] {});
        return;
    }
    m_language = language;
    m_worker = std::make_unique<QThreadPool>();
    m_worker->setMaxThreadCount(1);
    // The completion index waits until it is needed, or until its ranks come: built twice at
    // start-up it cost a second of work competing with the first paint.
    m_preload = std::thread([this] { checker(); });
}

HunspellSpellChecker::~HunspellSpellChecker()
{
    if (m_worker)
        m_worker->waitForDone();
    if (m_preload.joinable())
        m_preload.join();
}

Hunspell* HunspellSpellChecker::checker() const
{
    std::call_once(m_loadOnce, [this] {
        m_checker = std::make_unique<Hunspell>(QFile::encodeName(m_affPath).constData(),
                                               QFile::encodeName(m_dicPath).constData());
    });
    return m_checker.get();
}

QString HunspellSpellChecker::language() const
{
    return m_language;
}

bool HunspellSpellChecker::isCorrect(const QString& word) const
{
    Hunspell* hunspell = checker();
    if (!hunspell || word.isEmpty())
        return true;
    QMutexLocker lock(&m_checkMutex);
    return hunspell->spell(utf8(word));
}

Hunspell* HunspellSpellChecker::guesser() const
{
    // Called with m_guessMutex held.
    if (!m_guesser && checker()) {
        m_guesser = std::make_unique<Hunspell>(QFile::encodeName(m_affPath).constData(),
                                               QFile::encodeName(m_dicPath).constData());
        QMutexLocker lock(&m_checkMutex);
        for (const QString& word : m_added)
            m_guesser->add(utf8(word));
    }
    return m_guesser.get();
}

QStringList HunspellSpellChecker::guesses(const QString& word) const
{
    // Hunspell's guesses for a long unknown word take seconds.
    if (!checker() || word.isEmpty() || word.size() > maxGuessedWordLength)
        return {};
    QMutexLocker lock(&m_guessMutex);
    QStringList result;
    for (const std::string& guess : guesser()->suggest(utf8(word)))
        result.append(QString::fromStdString(guess));
    return result;
}

void HunspellSpellChecker::learnWord(const QString& word)
{
    if (!checker() || word.isEmpty())
        return;
    // Lock order: guess before check, as in guesser().
    QMutexLocker guessLock(&m_guessMutex);
    QMutexLocker lock(&m_checkMutex);
    m_learned.insert(word);
    if (m_added.contains(word) || m_checker->spell(utf8(word)))
        return;
    m_added.insert(word);
    m_checker->add(utf8(word));
    if (m_guesser)
        m_guesser->add(utf8(word));
}

void HunspellSpellChecker::unlearnWord(const QString& word)
{
    if (!checker())
        return;
    QMutexLocker guessLock(&m_guessMutex);
    QMutexLocker lock(&m_checkMutex);
    m_learned.remove(word);
    // Only words we added leave hunspell: removing a dictionary word would lose it.
    if (!m_added.remove(word))
        return;
    m_checker->remove(utf8(word));
    if (m_guesser)
        m_guesser->remove(utf8(word));
}

bool HunspellSpellChecker::hasLearnedWord(const QString& word) const
{
    QMutexLocker lock(&m_checkMutex);
    return m_learned.contains(word);
}

// ---- Completions ------------------------------------------------------------------------------

struct HunspellSpellChecker::CompletionIndex
{
    struct Entry
    {
        QString lowered;
        QString display;
        qint64 rank = std::numeric_limits<qint64>::max();
    };
    QList<Entry> entries; // sorted by `lowered`
    // The best entries of every prefix of one or two characters, best first: those ranges are
    // too long to rank on each keystroke.
    QHash<QString, QList<const Entry*>> shortPrefixTops;
    static constexpr qsizetype shortPrefixLength = 2;
    static constexpr qsizetype shortPrefixTopCount = SpellChecker::candidatePool;

    static bool better(const Entry* a, const Entry* b)
    {
        if (a->rank != b->rank)
            return a->rank < b->rank;
        if (a->lowered.size() != b->lowered.size())
            return a->lowered.size() < b->lowered.size();
        return a->lowered < b->lowered;
    }
};

void HunspellSpellChecker::buildCompletionIndex() const
{
    QMutexLocker build(&m_buildMutex);
    Hunspell* hunspell = checker();
    if (!hunspell)
        return;
    std::function<QHash<QString, qint64>()> rankSource;
    {
        QMutexLocker lock(&m_indexMutex);
        rankSource = m_rankSource;
    }
    const QHash<QString, qint64> ranks = rankSource ? rankSource() : QHash<QString, qint64>();
    QHash<QString, CompletionIndex::Entry> byLowered;
    QFile dic(m_dicPath);
    if (dic.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&dic);
        in.readLine(); // the word count
        while (!in.atEnd()) {
            const QString line = in.readLine();
            qsizetype end = 0;
            while (end < line.size() && line.at(end) != u'/' && !line.at(end).isSpace())
                ++end;
            const QString word = line.left(end);
            if (word.isEmpty() || !word.at(0).isLetter())
                continue;
            const QString lowered = word.toLower();
            auto it = byLowered.find(lowered);
            // "may" and "May": the lower-case form is the general one.
            if (it == byLowered.end())
                // One shared string when both forms are the same word.
                byLowered.insert(lowered, {lowered, word == lowered ? lowered : word,
                                           ranks.value(lowered, std::numeric_limits<qint64>::max())});
            else if (word == lowered)
                it->display = it->lowered;
        }
    }
    // A stem listed only capitalised that the dictionary also accepts in lower case ("Is/H"
    // gives "is") is an ordinary word: show it in lower case, as a name it would be refused.
    for (auto& entry : byLowered) {
        if (entry.display == entry.lowered)
            continue;
        QMutexLocker lock(&m_checkMutex);
        if (hunspell->spell(utf8(entry.lowered)))
            entry.display = entry.lowered;
    }
    // Inflected forms are not stems: take them from the ranked words the dictionary accepts.
    for (auto it = ranks.cbegin(); it != ranks.cend(); ++it) {
        if (byLowered.contains(it.key()) || it.key().isEmpty() || !it.key().at(0).isLetter())
            continue;
        bool known = false;
        {
            QMutexLocker lock(&m_checkMutex);
            known = hunspell->spell(utf8(it.key()));
        }
        if (known)
            byLowered.insert(it.key(), {it.key(), it.key(), it.value()});
    }
    auto index = std::make_shared<CompletionIndex>();
    index->entries.reserve(byLowered.size());
    for (auto& entry : byLowered)
        index->entries.append(std::move(entry));
    std::sort(index->entries.begin(), index->entries.end(),
              [](const auto& a, const auto& b) { return a.lowered < b.lowered; });
    for (const auto& entry : index->entries)
        for (qsizetype length = 1; length <= CompletionIndex::shortPrefixLength && length <= entry.lowered.size(); ++length)
            index->shortPrefixTops[entry.lowered.left(length)].append(&entry);
    for (auto& top : index->shortPrefixTops) {
        const qsizetype keep = std::min(CompletionIndex::shortPrefixTopCount, top.size());
        std::partial_sort(top.begin(), top.begin() + keep, top.end(), &CompletionIndex::better);
        top.resize(keep);
        top.squeeze();
    }
    {
        QMutexLocker lock(&m_indexMutex);
        m_index = std::move(index);
    }
    releaseFreedMemory();
}

void HunspellSpellChecker::requestIndexBuildLocked() const
{
    if (m_indexRequested || !m_worker)
        return;
    m_indexRequested = true;
    m_worker->start([this] { buildCompletionIndex(); });
}

std::shared_ptr<const HunspellSpellChecker::CompletionIndex> HunspellSpellChecker::completionIndex() const
{
    QMutexLocker lock(&m_indexMutex);
    return m_index;
}

void HunspellSpellChecker::waitForCompletionIndex() const
{
    {
        QMutexLocker lock(&m_indexMutex);
        requestIndexBuildLocked();
    }
    if (m_worker)
        m_worker->waitForDone();
}

void HunspellSpellChecker::setCompletionRanks(const QHash<QString, qint64>& ranks)
{
    setCompletionRankSource([ranks] { return ranks; });
}

void HunspellSpellChecker::setCompletionRankSource(std::function<QHash<QString, qint64>()> ranks)
{
    QMutexLocker lock(&m_indexMutex);
    m_rankSource = std::move(ranks);
    m_indexRequested = true;
    if (m_worker)
        m_worker->start([this] { buildCompletionIndex(); });
}

QStringList HunspellSpellChecker::completions(const QString& partialWord, qsizetype limit) const
{
    std::shared_ptr<const CompletionIndex> index;
    {
        QMutexLocker lock(&m_indexMutex);
        index = m_index;
        if (!index)
            requestIndexBuildLocked();
    }
    if (!index || partialWord.isEmpty() || limit <= 0)
        return {};
    const QString prefix = partialWord.toLower();
    using Entry = CompletionIndex::Entry;
    QList<const Entry*> matches;
    if (prefix.size() <= CompletionIndex::shortPrefixLength && limit <= CompletionIndex::shortPrefixTopCount) {
        matches = index->shortPrefixTops.value(prefix);
    } else {
        auto it = std::lower_bound(index->entries.cbegin(), index->entries.cend(), prefix,
                                   [](const Entry& entry, const QString& key) { return entry.lowered < key; });
        for (; it != index->entries.cend() && it->lowered.startsWith(prefix); ++it)
            matches.append(&*it);
    }
    const qsizetype keep = std::min(limit, matches.size());
    std::partial_sort(matches.begin(), matches.begin() + keep, matches.end(), &CompletionIndex::better);
    const bool capitalise = partialWord.at(0).isUpper();
    QStringList words;
    words.reserve(keep);
    for (qsizetype i = 0; i < keep; ++i) {
        QString word = matches.at(i)->display;
        if (capitalise && !word.isEmpty())
            word[0] = word.at(0).toUpper();
        words.append(word);
    }
    return words;
}

void HunspellSpellChecker::requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler)
{
    if (!m_worker) {
        handler({});
        return;
    }
    // Letters typed quickly each ask; only the newest request is worth its work.
    const quint64 request = ++m_latestCandidateRequest;
    m_worker->start([this, request, text = textBeforeCaret, handler = std::move(handler)] {
        if (request != m_latestCandidateRequest) {
            handler({});
            return;
        }
        bool build = false;
        {
            QMutexLocker lock(&m_indexMutex);
            build = !m_index;
            m_indexRequested = true;
        }
        if (build)
            buildCompletionIndex();
        qsizetype start = text.size();
        while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == u'\'' || text.at(start - 1) == u'\u2019'))
            --start;
        const QString partial = text.mid(start);
        QStringList candidates;
        if (!partial.isEmpty() && partial.at(0).isLetter()) {
            candidates = completions(partial, candidatePool);
            // A word nothing completes is likely misspelled: offer corrections as a text field would.
            if (candidates.isEmpty() && !isCorrect(partial))
                candidates = guesses(partial).mid(0, 3);
        }
        handler(candidates);
    });
}
