#pragma once

#include "history/transcriptionrecord.h"
#include "focusedfield/focusedappreader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// What the dictation session hands to insertion, and what the polish gives back.

// The polish of a transcript: the text to insert and whether it came back from the polish.
struct PolishedDictationTranscript
{
    QString text;
    bool polished = false;
};

// One finished dictation handed to insertion.
struct DictationTranscriptInsertion
{
    QString text;                          // polished (when the polish ran), not yet formatted
    std::optional<TypingContextPair> preferredPin;
    // A text view of our own windows the dictation began in; used once.
    QPointer<QObject> ownTextTarget;
    std::optional<QString> audioFileURL;   // the temporary recording; the history copies it
    std::optional<TranscriptionSource> source;
    double speakingSeconds = 0;
    bool pinWasUnavailableAtStart = false;
    QString rawText;
    bool capitalize = true;
    std::optional<QString> precedingText;   // none: the text before the caret is not known
};
