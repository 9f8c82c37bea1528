#pragma once

#include "prediction/predictioncompositionsnapshot.h"
#include "prediction/spellcorrectionservice.h"
#include "prediction/typingcontext.h"

#include <QString>
#include <QStringList>

class QObject;

// The operations of the prediction engine the typing controller calls. The prediction engine
// implements it; the controller never computes suggestions itself.
class PredictionService
{
public:
    virtual ~PredictionService() = default;

    // Computes and publishes suggestions for the context; returns at once.
    virtual void refresh(const TypingContext& context, const PredictionCompositionSnapshot& composition) = 0;
    // The next refresh recomputes instead of reusing its memo.
    virtual void clearMemoForForcedRefresh() = 0;
    // Context of the last refresh and whether it was inside a word (for chip casing).
    [[nodiscard]] virtual QString contextTail() const = 0;
    [[nodiscard]] virtual bool lastIsMidWord() const = 0;
    // The suggested words in rank order.
    [[nodiscard]] virtual QStringList words() const = 0;
    // The correction chips for the word before the caret, in the order they are shown.
    [[nodiscard]] virtual QList<SpellCorrectionService::Candidate> spellCorrections() const { return {}; }
    // Emits a signal whenever the published suggestions change; the controller re-sends it.
    [[nodiscard]] virtual QObject* changeSource() = 0;

    // Paints next-word suggestions for the tail an accepted chip left, before the field is
    // read again. An engine without a faster path refreshes from the tail.
    virtual void speculateNextWordAfterSuggestionAccept(const QString& localTypingTail,
                                                        const PredictionCompositionSnapshot& composition)
    {
        refresh(TypingContext::atEnd(localTypingTail), composition);
    }
};
