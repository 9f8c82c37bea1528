#pragma once

#include "dictation/dictationeditwatch.h"
#include "history/transcriptionrecord.h"
#include "focusedfield/focusedappreader.h"
#include "transcription/dictationfailure.h"
#include "typing/dictationtranscript.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/learnednotice.h"

#include <QPointer>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DictationPolishService;
class PermissionsManager;
class SpeculativePolishCache;
class Timer;
class TranscriptionHistoryStore;

// The history record of one dictation, made before its insertion is tried, or of one that
// failed (with `failureReason`; its text may then be empty, and without archived audio nothing
// is kept).
struct DictationHistoryEntry
{
    QString finalText;
    QString rawText;
    QString targetBundleID;
    double speakingSeconds = 0;
    std::optional<QString> audioFileURL;
    std::optional<TranscriptionSource> source;
    std::optional<QString> failureReason;
    std::optional<QDateTime> createdAt = std::nullopt;   // now when none
};

// What dictation insertion and learning reach beyond the typing road. The session side fills
// the seams it owns (the pills, the target's name, our own text views); without them nothing is
// shown, the name is the bundle identifier and no own text view ever takes text.
struct MurnavelController::DictationServices
{
    std::shared_ptr<SpeculativePolishCache> speculativePolish;
    std::shared_ptr<DictationPolishService> dictationPolish;
    PermissionsManager* permissions = nullptr;
    TranscriptionHistoryStore* history = nullptr;

    std::function<void(const DictationFailure& failure, const std::optional<QString>& transcript)>
        presentDictationFailure;
    std::function<void(const LearnedNotice& notice)> presentLearnedNotice;
    std::function<QString(const std::optional<QString>& bundleID)> transcriptTargetName;
    // The text view of our own windows a dictation without a pin goes to, while it is live.
    std::function<QObject*()> dictationOwnTextTarget;
    // Our own text view's text before its selection; none when it is gone or not editable.
    std::function<std::optional<QString>(QObject* view)> ownTextBeforeSelection;
    // Inserts at our own text view's selection; false when it has no window or is not editable.
    std::function<bool(QObject* view, const QString& text)> insertIntoOwnTextView;
    // The step the sign-in funnel records for an inserted dictation; none records nothing.
    std::function<void()> recordDictationInsertedStep;
};

struct MurnavelController::DictationState
{
    DictationServices services;
    QString lastInsertDebug;

    // The edit watch.
    std::optional<DictationEditWatch> watch;
    AXElementRef element;
    QString lastNote;
    std::unique_ptr<Timer> pollTimer;
    int misses = 0;
    QString lastNoFieldNote;
};
