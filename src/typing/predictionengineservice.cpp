/*
 * Passes each call straight to the prediction engine and keeps no results of its own, so answers
 * reflect the engine's state at the moment of asking. Callers refresh, wait for the engine's
 * change signal, then read the words and corrections.
 */
#include "typing/predictionengineservice.h"

#include "prediction/predictionengine.h"

void PredictionEngineService::refresh(const TypingContext& context, const PredictionCompositionSnapshot& composition)
{
    m_engine.refresh(context, composition);
}

void PredictionEngineService::speculateNextWordAfterSuggestionAccept(const QString& localTypingTail,
                                                                     const PredictionCompositionSnapshot& composition)
{
    m_engine.speculateNextWordAfterSuggestionAccept(localTypingTail, composition);
}

void PredictionEngineService::clearMemoForForcedRefresh()
{
    m_engine.clearMemoForForcedRefresh();
}

QString PredictionEngineService::contextTail() const
{
    return m_engine.contextTail();
}

bool PredictionEngineService::lastIsMidWord() const
{
    return m_engine.lastIsMidWord();
}

QStringList PredictionEngineService::words() const
{
    return m_engine.result().words;
}

QList<SpellCorrectionService::Candidate> PredictionEngineService::spellCorrections() const
{
    return m_engine.spellCorrections();
}

// Hands out the engine itself, because the signals come from it and not from this adapter, which
// is no QObject.
QObject* PredictionEngineService::changeSource()
{
    return &m_engine;
}
