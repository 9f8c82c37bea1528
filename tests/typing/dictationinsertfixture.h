#pragma once

#include "inputfixture.h"

#include "dictation/dictationlearner.h"
#include "history/transcriptionhistorystore.h"
#include "focusedfield/permissionsmanager.h"
#include "typing/controllerdictationinsert.h"

// The controller on the fake desktop with dictation's seams recorded: the pills, the funnel
// step, our own text views, and a history store of its own.
class DictationInsertTest : public InputTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller with the seams installed.
    MurnavelController& dc();
    // The focused field's element and context, as a dictation pins them.
    TypingContextPair pinOf(const FakeElementRef& field);
    std::optional<QUuid> apply(const QString& text, std::optional<TypingContextPair> pin = std::nullopt,
                               bool pinWasUnavailableAtStart = false);
    [[nodiscard]] qint64 dictationsCounted() const;

    std::unique_ptr<TranscriptionHistoryStore> history;
    std::unique_ptr<PermissionsManager> permissions;
    QList<DictationFailure> failures;
    QList<LearnedNotice> notices;
    int insertedSteps = 0;
    // Our own text view: what it holds, and whether it is live.
    QObject ownView;
    bool ownViewLive = false;
    QString ownViewText;
};
