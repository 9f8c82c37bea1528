#include "platform/linux/hunspellspellchecker.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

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
    m_preload = std::thread([this] { checker(); });
}

HunspellSpellChecker::~HunspellSpellChecker()
{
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
    if (!checker() || word.isEmpty())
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
