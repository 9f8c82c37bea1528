/*
 * Answers the keyboard chrome's questions and carries out its actions, nearly all by forwarding to
 * the typing controller. Apart from the emoji picker's flag no answer is stored here: each read
 * asks its source at the moment of the call, so a view that hears changed() has to ask again to
 * see new values. The constructor's connections and the emoji picker's setter all lead to
 * scheduleChanged(), which folds a burst of changes into one queued signal.
 */
#include "app/controllerchromesession.h"

#include "app/accessibilitydisplay.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "settings/clipboardhistory.h"
#include "settings/rawenum.h"
#include "transcription/transcriptiondispatch.h"
#include "typing/controllerdictationsession.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

ControllerChromeSession::ControllerChromeSession(MurnavelController& controller, AccessibilityDisplay& display,
                                                 ClipboardHistory& clipboardHistory, QObject* parent)
    : ChromeSession(parent), m_controller(controller), m_display(display), m_clipboardHistory(clipboardHistory)
{
    // Each connection names this session as the receiver, so Qt drops it when the session is
    // destroyed and the destructor has nothing to undo.
    connect(&m_controller, &MurnavelController::changed, this, &ControllerChromeSession::scheduleChanged);
    connect(&m_display, &AccessibilityDisplay::reduceMotionChanged, this, &ControllerChromeSession::scheduleChanged);
    connect(&m_display, &AccessibilityDisplay::increaseContrastChanged, this,
            &ControllerChromeSession::scheduleChanged);
    connect(&m_clipboardHistory, &ClipboardHistory::entriesChanged, this, &ControllerChromeSession::scheduleChanged);
}

ControllerChromeSession::~ControllerChromeSession() = default;

void ControllerChromeSession::scheduleChanged()
{
    // The call already queued covers this change too, since listeners read the state only once it
    // fires. Two controller changes and one history change in the same turn give a single
    // changed().
    if (m_changePending)
        return;
    m_changePending = true;
    // Passing the session as the context object lets Qt discard the queued call if the session is
    // destroyed first, so the lambda cannot run on a dead object.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag falls before the signal goes out. A listener that causes a further change
            // then queues a new round; with the two lines swapped, that change would find the flag
            // still set and be lost.
            m_changePending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void ControllerChromeSession::setEmojiPickerShown(bool shown)
{
    // Reporting the state already held wakes nobody. The flag starts false, so a first report of
    // false does nothing.
    if (m_emojiPickerShown == shown)
        return;
    m_emojiPickerShown = shown;
    scheduleChanged();
}

// --- Settings, display, notifications -------------------------------------------------------

UserPreferences& ControllerChromeSession::preferences()
{
    return m_controller.preferences();
}

bool ControllerChromeSession::reduceMotion() const
{
    return m_display.reduceMotion();
}

bool ControllerChromeSession::increaseContrast() const
{
    return m_display.increaseContrast();
}

void ControllerChromeSession::post(const QString& name, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(name, userInfo);
}

bool ControllerChromeSession::isKeyboardPanelVisible()
{
    return m_controller.isKeyboardPanelVisible();
}

void ControllerChromeSession::runPredictionRefresh()
{
    // Drops the pending debounced refresh and runs the full one now.
    m_controller.refreshPredictionsNow();
}

void ControllerChromeSession::announceChange()
{
    // The controller's own change signal, so that every observer of the controller hears it.
    Q_EMIT m_controller.changed();
}

// --- Rewrite and dictation --------------------------------------------------------------------

bool ControllerChromeSession::dictationUsesPersonalKey() const
{
    // The answer is for the engine that is current at this call, not one remembered from when the
    // session was made.
    return TranscriptionDispatch::usingPersonalKey(DictationEngines::current());
}

// This and the three dictation reads below have no connection of their own in the constructor, so
// the chrome learns of a new value only when the controller's changed() arrives.
bool ControllerChromeSession::elevenLabsDictationRecording() const
{
    return m_controller.dictation().elevenLabsDictationRecording();
}

bool ControllerChromeSession::dictationSessionArmed() const
{
    return m_controller.dictation().dictationSessionArmed();
}

bool ControllerChromeSession::dictationTranscribing() const
{
    return m_controller.dictation().dictationTranscribing();
}

bool ControllerChromeSession::dictationTranscribingStalled() const
{
    return m_controller.dictation().dictationTranscribingStalled();
}

bool ControllerChromeSession::rewriteBusy() const
{
    return m_controller.rewriteBusy();
}

bool ControllerChromeSession::canRunRewrite() const
{
    // The presence of a rewriter is the whole test; whether one is at work at the moment is a
    // separate question, answered by rewriteBusy().
    return m_controller.rewriter() != nullptr;
}

void ControllerChromeSession::runRewrite(RewriteKind kind)
{
    m_controller.runRewrite(kind);
}

void ControllerChromeSession::dictationToggle()
{
    m_controller.dictationToggle();
}

// --- Selection and clipboard ------------------------------------------------------------------

bool ControllerChromeSession::lastContextHadSelection() const
{
    return m_controller.lastContextHadSelection();
}

bool ControllerChromeSession::clipboardHasText() const
{
    return m_controller.clipboardHasText();
}

bool ControllerChromeSession::clipboardIsStale() const
{
    return m_controller.clipboardIsStale();
}

QString ControllerChromeSession::clipboardPreview() const
{
    return m_controller.clipboardPreview();
}

QStringList ControllerChromeSession::clipboardHistoryEntries() const
{
    return m_clipboardHistory.entries();
}

void ControllerChromeSession::clearClipboardHistory()
{
    // Nothing is scheduled here: the chrome's update relies on the history's entriesChanged, which
    // the constructor listens to.
    m_clipboardHistory.setEntries({});
}


void ControllerChromeSession::pasteClipboardHistoryEntry(const QString& entry)
{
    m_controller.pasteClipboardHistoryEntry(entry);
}

// --- Keys and the frontmost application -------------------------------------------------------

void ControllerChromeSession::handleKeyTap(const KeyboardKey& key)
{
    m_controller.handleKeyTap(key);
}

std::optional<QString> ControllerChromeSession::frontmostBundleID() const
{
    // The lookup below yields an object, not a pointer that could be tested, so whether a
    // Workspace is installed has to be asked first.
    if (!platform::isInstalled<Workspace>())
        return std::nullopt;
    const auto app = platform::service<Workspace>().frontmostApplication();
    // No frontmost application and one without an identifier give the same answer, so a caller
    // that gets a value holds a non-empty string.
    if (!app || app->bundleIdentifier.isEmpty())
        return std::nullopt;
    return app->bundleIdentifier;
}
