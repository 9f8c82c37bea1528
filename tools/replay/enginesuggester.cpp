/*
 * Runs the prediction engine outside the application, one typed prefix at a time. The constructor
 * installs the services first, then prepares the checker, and builds preferences and engine last,
 * since they depend on what came before. Each suggest() call refreshes the engine and turns the
 * event loop until the result is ready.
 */
#include "enginesuggester.h"

#include "platform/clock.h"
#include "platform/defaultsstore.h"
#include "support/fakes/platform/fakeenvironment.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "prediction/predictionengine.h"
#include "prediction/systemcandidatesource.h"
#include "settings/userpreferences.h"

#include <QCoreApplication>

EngineSuggester::EngineSuggester()
{
    auto environment = std::make_shared<FakeEnvironment>(m_data.path(), m_data.path());
    environment->set(QStringLiteral("MURNAVEL_DATA_DIR"), m_data.filePath(QStringLiteral("data")));
    platform::install<Environment>(environment);
    m_checker = std::make_shared<HunspellSpellChecker>();
    platform::install<SpellChecker>(m_checker);
    SystemCandidateSource::shareSeedRanks(*m_checker);
    // Waiting here keeps the index build out of the replay, so the first keys are not answered
    // from an unfinished index.
    m_checker->waitForCompletionIndex();

    m_preferences = std::make_unique<UserPreferences>(platform::service<DefaultsStore>());
    // The lambda holds its own shared pointer, so the checker lives as long as the callback does.
    auto checker = m_checker;
    m_engine = std::make_unique<PredictionEngine>(
        *m_preferences,
        [checker](const QString& text, std::function<void(QStringList)> reply) {
            qsizetype start = text.size();
            while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == u'\''))
                --start;
            reply(start < text.size() ? SystemCandidateSource::rankByContext(
                          text, checker->completions(text.mid(start), SpellChecker::candidatePool))
                                      : QStringList());
        },
        PredictionEngine::defaultPaintDeadlineSeconds);
}

// Defined here because the header only forward-declares the types its unique_ptr members must
// delete.
EngineSuggester::~EngineSuggester() = default;

QStringList EngineSuggester::suggest(const QString& typed, int count)
{
    const TypingContext context = TypingContext::atEnd(typed);
    PredictionCompositionSnapshot composition;
    composition.localPartialWord = TypingContext::trailingPartialWordRaw(typed, TypingContext::partialWordScanChars);
    // Both a missing partial word and an empty one mean that no word is being composed.
    composition.isComposingWord = composition.localPartialWord && !composition.localPartialWord->isEmpty();
    m_engine->refresh(context, composition);
    // The race hands an answer given at once to the next turn of the event loop.
    while (m_engine->isPresenting())
        QCoreApplication::processEvents();
    return m_engine->result().words.mid(0, count);
}
