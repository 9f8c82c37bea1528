/*
 * Adapts the prediction engine to the interface the typing controller calls, so the controller
 * needs no knowledge of the engine's class.
 */
#pragma once

#include "typing/predictionservice.h"

class PredictionEngine;

// The prediction engine as the typing controller sees it.
class PredictionEngineService : public PredictionService
{
public:
    explicit PredictionEngineService(PredictionEngine& engine) : m_engine(engine) {}

    void refresh(const TypingContext& context, const PredictionCompositionSnapshot& composition) override;
    // Replaces the base version, which would run an ordinary refresh on the tail.
    void speculateNextWordAfterSuggestionAccept(const QString& localTypingTail,
                                                const PredictionCompositionSnapshot& composition) override;
    void clearMemoForForcedRefresh() override;
    [[nodiscard]] QString contextTail() const override;
    [[nodiscard]] bool lastIsMidWord() const override;
    [[nodiscard]] QStringList words() const override;
    // Without this override the base would report no corrections.
    [[nodiscard]] QList<SpellCorrectionService::Candidate> spellCorrections() const override;
    [[nodiscard]] QObject* changeSource() override;

private:
    // Not owned: the engine must outlive this adapter.
    PredictionEngine& m_engine;
};
