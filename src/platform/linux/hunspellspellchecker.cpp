#include "platform/linux/hunspellspellchecker.h"

#include "platform/freedmemory.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include <hunspell.hxx>

namespace {

const Log logger(u"spellcheck");

std::string utf8(const QString& text)
{
    return text.toStdString();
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
    // Typing asks again for the partial words it passes through ("qui" of quick, quite, quiet):
    // a guess takes ~15 ms, so the recent answers are kept until the dictionary changes.
    if (const auto it = m_recentGuesses.constFind(word); it != m_recentGuesses.constEnd())
        return *it;
    QStringList result;
    for (const std::string& guess : guesser()->suggest(utf8(word)))
        result.append(QString::fromStdString(guess));
    if (m_recentGuesses.size() >= recentGuessLimit)
        m_recentGuesses.clear();
    m_recentGuesses.insert(word, result);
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
    m_recentGuesses.clear();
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
    m_recentGuesses.clear();
}

bool HunspellSpellChecker::hasLearnedWord(const QString& word) const
{
    QMutexLocker lock(&m_checkMutex);
    return m_learned.contains(word);
}

// ---- Completions ------------------------------------------------------------------------------

struct HunspellSpellChecker::CompletionIndex
{
    // Every word lives in `text`: an entry is offsets into it, not strings of its own. A hundred
    // thousand small strings took five times the memory and, built among the parse's
    // temporaries, kept pages of freed memory from going back to the system.
    struct Entry
    {
        quint32 lowered = 0;
        quint32 display = 0; // == lowered when the word is shown as it is keyed
        quint16 loweredLength = 0;
        quint16 displayLength = 0;
        quint32 rank = unranked; // frequency rank, 0 = most frequent
    };
    static constexpr quint32 unranked = std::numeric_limits<quint32>::max();
    // Ranks are places in a frequency list: far below the cap, which only keeps them apart from
    // the unranked.
    static quint32 storedRank(qint64 rank) { return quint32(std::clamp<qint64>(rank, 0, unranked - 1)); }
    QString text;
    std::vector<Entry> entries; // sorted by the lowered form
    // The entries the dictionary also lists capitalised ("mark" beside "Mark"), ascending.
    std::vector<quint32> alsoNamed;
    // The best entries of every prefix of one or two characters, best first: those ranges are
    // too long to rank on each keystroke. Prefix i's entries are
    // shortPrefixTops[shortPrefixStart[i] .. shortPrefixStart[i + 1]).
    std::vector<QStringView> shortPrefixes; // sorted; views into `text`
    std::vector<quint32> shortPrefixStart;
    std::vector<quint32> shortPrefixTops;
    static constexpr qsizetype shortPrefixLength = 2;
    static constexpr qsizetype shortPrefixTopCount = SpellChecker::candidatePool;

    QStringView lowered(const Entry& entry) const { return QStringView(text).mid(entry.lowered, entry.loweredLength); }
    QStringView display(const Entry& entry) const { return QStringView(text).mid(entry.display, entry.displayLength); }

    // The first entry whose lowered form is not below `key`.
    std::vector<Entry>::const_iterator lowerBound(const QString& key) const
    {
        return std::lower_bound(entries.cbegin(), entries.cend(), key,
                                [this](const Entry& entry, const QString& k) { return lowered(entry) < k; });
    }
    const Entry* find(const QString& key) const
    {
        const auto it = lowerBound(key);
        return it != entries.cend() && lowered(*it) == key ? &*it : nullptr;
    }

    bool better(quint32 a, quint32 b) const
    {
        const Entry& x = entries[a];
        const Entry& y = entries[b];
        if (x.rank != y.rank)
            return x.rank < y.rank;
        if (x.loweredLength != y.loweredLength)
            return x.loweredLength < y.loweredLength;
        return lowered(x) < lowered(y);
    }
};

namespace {

// A word while the index is built.
struct IndexWord
{
    QString lowered;
    QString display;
    qint64 rank = std::numeric_limits<qint64>::max();
    bool listedLower = false;
    bool listedCapitalised = false;
};

// "Mark", not "MARK" or "McCoy": a name as a sentence writes it.
bool isCapitalisedForm(const QString& word)
{
    return word.size() > 1 && word.at(0).isUpper() && word.mid(1) == word.mid(1).toLower();
}

} // namespace

void HunspellSpellChecker::buildCompletionIndex() const
{
    QMutexLocker build(&m_buildMutex);
    Hunspell* hunspell = checker();
    if (!hunspell)
        return;
    std::function<QHash<QString, qint64>()> rankSource;
    quint64 version = 0;
    {
        QMutexLocker lock(&m_indexMutex);
        rankSource = m_rankSource;
        version = m_rankSourceVersion;
    }
    auto index = std::make_shared<CompletionIndex>();
    {
        QHash<QString, qint64> ranks = rankSource ? rankSource() : QHash<QString, qint64>();
        QHash<QString, IndexWord> byLowered;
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
                    it = byLowered.insert(lowered, {lowered, word, ranks.value(lowered, std::numeric_limits<qint64>::max())});
                else if (word == lowered)
                    it->display = lowered;
                if (word == lowered)
                    it->listedLower = true;
                else if (isCapitalisedForm(word))
                    it->listedCapitalised = true;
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
        ranks = {};
        std::vector<IndexWord> words;
        words.reserve(size_t(byLowered.size()));
        qsizetype textSize = 0;
        for (auto& word : byLowered) {
            textSize += word.lowered.size() + (word.display == word.lowered ? 0 : word.display.size());
            words.push_back(std::move(word));
        }
        byLowered = {};
        std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.lowered < b.lowered; });
        // The lasting arrays are sized once, so that they take no more than they hold.
        index->text.reserve(textSize);
        index->entries.reserve(words.size());
        const auto append = [&index](const QString& word) {
            const auto offset = quint32(index->text.size());
            index->text += QStringView(word).left(std::numeric_limits<quint16>::max());
            return offset;
        };
        for (const IndexWord& word : words) {
            CompletionIndex::Entry entry;
            entry.lowered = append(word.lowered);
            entry.loweredLength = quint16(index->text.size() - entry.lowered);
            if (word.display == word.lowered) {
                entry.display = entry.lowered;
                entry.displayLength = entry.loweredLength;
            } else {
                entry.display = append(word.display);
                entry.displayLength = quint16(index->text.size() - entry.display);
            }
            entry.rank = word.rank == std::numeric_limits<qint64>::max() ? CompletionIndex::unranked
                                                                         : CompletionIndex::storedRank(word.rank);
            if (word.listedLower && word.listedCapitalised)
                index->alsoNamed.push_back(quint32(index->entries.size()));
            index->entries.push_back(entry);
        }
    }
    // Each entry under each of its prefixes short enough, grouped by prefix; a group keeps its best.
    {
        std::vector<std::pair<QStringView, quint32>> prefixed; // (prefix, entry)
        prefixed.reserve(index->entries.size() * CompletionIndex::shortPrefixLength);
        for (quint32 i = 0; i < index->entries.size(); ++i) {
            const QStringView lowered = index->lowered(index->entries[i]);
            for (qsizetype length = 1; length <= CompletionIndex::shortPrefixLength && length <= lowered.size(); ++length)
                prefixed.emplace_back(lowered.left(length), i);
        }
        std::stable_sort(prefixed.begin(), prefixed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<quint32> candidates;
        for (size_t from = 0; from < prefixed.size();) {
            size_t to = from;
            candidates.clear();
            while (to < prefixed.size() && prefixed[to].first == prefixed[from].first)
                candidates.push_back(prefixed[to++].second);
            const auto keep = std::min(size_t(CompletionIndex::shortPrefixTopCount), candidates.size());
            std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(keep), candidates.end(),
                              [&index](quint32 a, quint32 b) { return index->better(a, b); });
            index->shortPrefixes.push_back(prefixed[from].first);
            index->shortPrefixStart.push_back(quint32(index->shortPrefixTops.size()));
            index->shortPrefixTops.insert(index->shortPrefixTops.end(), candidates.begin(),
                                          candidates.begin() + qsizetype(keep));
            from = to;
        }
    }
    index->shortPrefixStart.push_back(quint32(index->shortPrefixTops.size()));
    index->shortPrefixes.shrink_to_fit();
    index->shortPrefixStart.shrink_to_fit();
    index->shortPrefixTops.shrink_to_fit();
    {
        QMutexLocker lock(&m_indexMutex);
        m_index = std::move(index);
        m_indexVersion = version;
    }
    // The build's temporaries were several times the index.
    releaseFreedMemory();
}

void HunspellSpellChecker::requestIndexBuildLocked() const
{
    if (m_indexRequested || !m_worker)
        return;
    m_indexRequested = true;
    m_worker->start([this] { buildCompletionIndex(); });
}

std::shared_ptr<const HunspellSpellChecker::CompletionIndex> HunspellSpellChecker::currentCompletionIndex() const
{
    QMutexLocker lock(&m_indexMutex);
    return m_indexVersion == m_rankSourceVersion ? m_index : nullptr;
}

std::shared_ptr<const HunspellSpellChecker::CompletionIndex> HunspellSpellChecker::loadedCompletionIndex() const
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
    ++m_rankSourceVersion;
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
    QStringList words = indexCompletions(*index, partialWord, limit);
    if (words.size() < limit) {
        if (QString possessive = possessiveCompletion(*index, partialWord);
            !possessive.isEmpty() && !words.contains(possessive, Qt::CaseInsensitive))
            words.append(std::move(possessive));
    }
    return words;
}

bool HunspellSpellChecker::isName(const QString& word) const
{
    const std::shared_ptr<const CompletionIndex> index = loadedCompletionIndex();
    if (!index || word.isEmpty())
        return false;
    const auto entry = index->find(word.toLower());
    // A word the dictionary also accepts in lower case is shown in lower case.
    return entry && index->display(*entry) != index->lowered(*entry) && index->display(*entry).front().isUpper();
}

bool HunspellSpellChecker::isAlsoName(const QString& word) const
{
    const std::shared_ptr<const CompletionIndex> index = loadedCompletionIndex();
    if (!index || word.isEmpty())
        return false;
    const CompletionIndex::Entry* entry = index->find(word.toLower());
    return entry
        && std::binary_search(index->alsoNamed.cbegin(), index->alsoNamed.cend(),
                              quint32(entry - index->entries.data()));
}

QStringList HunspellSpellChecker::indexCompletions(const CompletionIndex& index, const QString& partialWord,
                                                   qsizetype limit)
{
    const QString prefix = partialWord.toLower();
    const bool capitalise = partialWord.at(0).isUpper();
    const auto wordsOf = [&index, capitalise](auto best, size_t count) {
        QStringList words;
        words.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i) {
            QString word = index.display(index.entries[best[i]]).toString();
            if (capitalise && !word.isEmpty())
                word[0] = word.at(0).toUpper();
            words.append(word);
        }
        return words;
    };
    if (prefix.size() <= CompletionIndex::shortPrefixLength && limit <= CompletionIndex::shortPrefixTopCount) {
        // Already best first.
        const auto& prefixes = index.shortPrefixes;
        const auto it = std::lower_bound(prefixes.cbegin(), prefixes.cend(), QStringView(prefix));
        if (it == prefixes.cend() || *it != prefix)
            return {};
        const size_t slot = size_t(it - prefixes.cbegin());
        const quint32 from = index.shortPrefixStart[slot];
        return wordsOf(index.shortPrefixTops.cbegin() + from,
                       std::min(size_t(limit), size_t(index.shortPrefixStart[slot + 1] - from)));
    }
    const auto& entries = index.entries;
    std::vector<quint32> matches;
    for (auto it = index.lowerBound(prefix); it != entries.cend() && index.lowered(*it).startsWith(prefix); ++it)
        matches.push_back(quint32(it - entries.cbegin()));
    const auto keep = std::min(size_t(limit), matches.size());
    std::partial_sort(matches.begin(), matches.begin() + qsizetype(keep), matches.end(),
                      [&index](quint32 a, quint32 b) { return index.better(a, b); });
    return wordsOf(matches.cbegin(), keep);
}

QString HunspellSpellChecker::possessiveCompletion(const CompletionIndex& index, const QString& partialWord) const
{
    // Possessives are words of their own ("Kennedy's"), and the index holds stems: once the
    // whole stem is typed, or the stem and its apostrophe, its possessive is offered when the
    // dictionary's affixes allow one.
    QString stem = partialWord;
    QChar apostrophe = u'\'';
    for (qsizetype i = 0; i < partialWord.size(); ++i) {
        if (partialWord.at(i) != u'\'' && partialWord.at(i) != u'\u2019')
            continue;
        const QStringView rest = QStringView(partialWord).mid(i + 1);
        if (i == 0 || !(rest.isEmpty() || rest.compare(u"s", Qt::CaseInsensitive) == 0))
            return {};
        stem = partialWord.left(i);
        apostrophe = partialWord.at(i);
        break;
    }
    const CompletionIndex::Entry* entry = index.find(stem.toLower());
    if (!entry)
        return {};
    QString word = index.display(*entry).toString();
    if (stem.at(0).isUpper())
        word[0] = word.at(0).toUpper();
    {
        QMutexLocker lock(&m_checkMutex);
        if (!checker()->spell(utf8(word + QStringLiteral("'s"))))
            return {};
    }
    return word + apostrophe + u's';
}

void HunspellSpellChecker::requestCandidates(const QString& textBeforeCaret, std::function<void(QStringList)> handler)
{
    if (!m_worker) {
        handler({});
        return;
    }
    // Letters typed quickly each ask; only the newest request is worth its work.
    const quint64 request = ++m_latestCandidateRequest;
    qsizetype start = textBeforeCaret.size();
    while (start > 0
           && (textBeforeCaret.at(start - 1).isLetter() || textBeforeCaret.at(start - 1) == u'\''
               || textBeforeCaret.at(start - 1) == u'\u2019'))
        --start;
    const QString partial = textBeforeCaret.mid(start);
    // Completions are a lookup in the built index, answered here at once: going through the
    // worker woke it and then the caller for every key. Only a word that nothing completes
    // needs hunspell itself (its guesses can take seconds); and while the index is still to be
    // built from the current ranks the request waits behind that build on the worker.
    if (partial.isEmpty() || !partial.at(0).isLetter()) {
        handler({});
        return;
    }
    if (!m_guesserRequested.exchange(true)) {
        m_worker->start([this] {
            QMutexLocker lock(&m_guessMutex);
            (void)guesser();
        });
    }
    if (currentCompletionIndex()) {
        if (QStringList candidates = completions(partial, candidatePool); !candidates.isEmpty()) {
            handler(std::move(candidates));
            return;
        }
    }
    m_worker->start([this, request, partial, handler = std::move(handler)] {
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
        QStringList candidates = completions(partial, candidatePool);
        // A word nothing completes is likely misspelled: offer corrections as a text field would.
        if (candidates.isEmpty() && !isCorrect(partial))
            candidates = guesses(partial).mid(0, 3);
        handler(candidates);
    });
}
