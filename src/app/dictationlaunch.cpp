/*
 * Connects dictation to the controller in both directions and to the shell. The session gets
 * callbacks into the controller for polishing and inserting text, while the controller's insertion
 * side gets callbacks that present failures and notices through the session. The shell's hooks
 * start dictation and read its state on request. installSession has to run before
 * makeIndicatorHost, because the indicator binds to the session the controller has at that moment.
 */
#include "app/dictationlaunch.h"

#include "app/dictationindicatorhost.h"
#include "app/floatingpanelwindow.h"
#include "app/shellhooks.h"
#include "app/sleepwatcher.h"
#include "dictation/dictationlearner.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "typing/controllerdictationinsert.h"
#include "typing/controllerdictationsession.h"
#include "typing/murnavelcontroller.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace DictationLaunch {

namespace {

constexpr std::chrono::seconds recoveryDelay{2};

} // namespace

void installSession(MurnavelController& controller, FocusedAppReader* reader, SystemAudioMuter* muter,
                    ShellHooks& hooks)
{
    DictationSession::Services services;
    services.reader = reader;
    services.muter = muter;
    services.ownTextTarget = &ownTextTarget;
    // The insertion side: polish, the text before the caret, insertion and forgetting a word.
    services.polishedTranscriptIfEnabled = [&controller](QString raw, VibeTone tone, PolishIntensity intensity) {
        // This and the next two callbacks hold the controller by reference, so it must outlive any
        // use of the session's services.
        return controller.polishedTranscriptIfEnabled(std::move(raw), tone, intensity);
    };
    services.dictationPrecedingText = [&controller](const std::optional<DictationPin>& pin) -> std::optional<QString> {
        return controller.dictationPrecedingText(pin);
    };
    services.applyDictationTranscript = [&controller](const DictationTranscriptInsertion& insertion) {
        controller.applyDictationTranscript(insertion);
    };
    services.forgetLearnedWord = &DictationLearner::forget;
    // The services are moved into the session here, so they must all be filled in by now. The code
    // below reaches the session through controller.dictation() and so relies on this call having
    // been made.
    controller.installDictationSession(std::make_shared<DictationSession>(controller, std::move(services)));
    // Recordings of a dictation cut off by the end of the last run: looked for once the launch is
    // over, as the copies into the history take their time.
    const QDateTime launchedAt = platform::service<Clock>().now();
    // The launch time is taken before the wait, so recovery receives the moment of launch and not
    // one two seconds later. With the controller as context object, the call is dropped if the
    // controller is destroyed first.
    QTimer::singleShot(recoveryDelay, &controller, [&controller, launchedAt] {
        controller.dictation().recoverInterruptedRecordings(launchedAt);
    });

    // And what insertion asks of the session: its pills, the target's name, our own text view.
    MurnavelController::DictationServices& insertion = controller.dictationServices();
    // The session is looked up at each call instead of being captured, so these callbacks follow
    // whichever session the controller currently holds.
    insertion.presentDictationFailure = [&controller](const DictationFailure& failure,
                                                      const std::optional<QString>& transcript) {
        controller.dictation().presentDictationFailure(failure, transcript);
    };
    insertion.presentLearnedNotice = [&controller](const LearnedNotice& notice) {
        controller.dictation().presentLearnedNotice(notice);
    };
    insertion.transcriptTargetName = &DictationSession::transcriptTargetName;
    insertion.dictationOwnTextTarget = &ownTextTarget;
    new SleepWatcher(&controller);

    // A hook the caller has already set is kept; this one only fills an empty place. The same
    // holds for the state hook below.
    if (!hooks.dictationToggle)
        hooks.dictationToggle = [&controller] { controller.dictationToggle(); };
    if (!hooks.dictationState) {
        hooks.dictationState = [&controller] {
            const DictationSession& session = controller.dictation();
            DictationIndicatorState state;
            // Only the title goes into the state, and it stays unset when there is no failure. The
            // notice is likewise reduced to its id.
            if (session.dictationFailure())
                state.failureTitle = session.dictationFailure()->title;
            state.recording = session.elevenLabsDictationRecording();
            state.sessionArmed = session.dictationSessionArmed();
            state.transcribing = session.dictationTranscribing();
            if (session.learnedNotice())
                state.learnedNoticeID = session.learnedNotice()->id.toString(QUuid::WithoutBraces);
            return state;
        };
    }
}

std::unique_ptr<DictationIndicatorHost> makeIndicatorHost(MurnavelController& controller, UserPreferences& preferences,
                                                          ChromeSession& chrome)
{
    // The host keeps a reference to this session, so the session must outlive the returned host.
    return std::make_unique<DictationIndicatorPanelHost>(controller.dictation(), preferences, chrome);
}

QObject* ownTextTarget()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* window = QApplication::activeWindow();
    // A field inside one of the floating panels is refused even when it has the focus, so dictated
    // text isn't aimed at the keyboard's own windows.
    if (!focus || !window || qobject_cast<FloatingPanelWindow*>(window))
        return nullptr;
    // Any echo mode but Normal rules the field out, including the modes that show nothing or hide
    // the text only after editing.
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly() && line->echoMode() == QLineEdit::Normal ? line : nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return text->isReadOnly() ? nullptr : text;
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it and it needs its
    // own.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return plain->isReadOnly() ? nullptr : plain;
    return nullptr;
}

} // namespace DictationLaunch
