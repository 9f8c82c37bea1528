#pragma once

#include "panels/keychord.h"
#include "panels/panelenums.h"
#include "settings/keyboardkey.h"
#include "typing/modifierstatemachine.h"
#include "typing/murnavelcompositionstate.h"
#include "typing/predictionservice.h"
#include "focusedfield/suggestioninsertionplan.h"
#include "typing/typingtarget.h"
#include "settings/rewritekind.h"
#include "settings/vibe.h"
#include "platform/accessibility.h"
#include "prediction/typingcontext.h"

#include <QObject>
#include <QCoroTask>
#include <QRectF>
#include <QUuid>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ControllerCustomKeys;
class DictationSession;
struct FloatingControl;
struct PanelCollection;
struct PanelNavigator;
class DwellController;
class ScanController;
struct ScanSurface;
struct ScanTarget;
struct DictationEditWatch;
struct DictationHistoryEntry;
struct TranscriptionRecord;
struct DictationTranscriptInsertion;
struct PolishedDictationTranscript;
struct TypingContextPair;
namespace DictationCorrectionDetector {
struct Correction;
}
class CustomPanelStore;
class FloatingPanelsCoordinator;
class FocusedAppReader;
class InsertsStore;
class AutocorrectRules;
class Pasteboard;
class RewriteEngine;
class TranscriptionHistoryStore;
class SuggestionRowItem;
class TypingTargetWriter;
class ModifierMouseTap;
class Timer;
class UsageAnalyticsStore;
class UserPreferences;
class VocabularyStore;
struct TextInsert;

// The one application controller: owns the services of the typing road, publishes what the
// keyboard shows (suggestions, the error line, latches, the capital preview), and turns every
// key tap into keys in the focused field of the frontmost application while keeping its own
// mirror of the text before the caret.
//
// Views call it directly and observe changed() (every published change, including the
// re-sent changes of its children) and the typed signals below. Main thread only.
class MurnavelController : public QObject
{
    Q_OBJECT
public:
    static constexpr QStringView accessibilityWaitingMessage =
        u"Waiting on Accessibility access — grant it above, then try again.";
    static constexpr QStringView typingMirrorTailKey = u"murnavel.typingMirrorTail";
    static constexpr QStringView rejectedSpellAutoFixWordsKey = u"spellAutoFixRejectedWords";
    static constexpr std::chrono::milliseconds usageChangeThrottle{400};
    static constexpr std::chrono::milliseconds dwellChangeThrottle{100};
    static constexpr std::chrono::milliseconds idleRefreshDelay{1500};
    // An error stays until the next key tap or this long, whichever comes first.
    static constexpr std::chrono::milliseconds lastErrorDuration{8000};
    static constexpr std::chrono::milliseconds refreshDebounce{20};
    static constexpr int mirrorTailLength = 1024;
    static constexpr int mirrorCutThreshold = 2048;

    // What the controller works with that other subsystems build. The stores default to the
    // process-wide instances; `predictions` may be absent until the prediction engine exists
    // (the controller then publishes no suggestions).
    struct Services
    {
        std::shared_ptr<TypingTarget> target;
        std::shared_ptr<PredictionService> predictions;
        // The owned-pasteboard paste path; without it pasteIntoTypingTarget() refuses.
        FocusedAppReader* reader = nullptr;
        UsageAnalyticsStore* usage = nullptr;
        VocabularyStore* vocabulary = nullptr;
        InsertsStore* inserts = nullptr;
        // Plays one key click; none plays nothing.
        std::function<void(double volume)> playKeySound;
        // Blocks the main thread between synthetic-input steps the target must see in order.
        std::function<void(std::chrono::milliseconds)> pause;
        // The settings, shared with the prediction engine; the controller makes its own when absent.
        std::shared_ptr<UserPreferences> preferences;
        // The custom panels; default: the shared store.
        CustomPanelStore* customPanels = nullptr;
    };

    explicit MurnavelController(Services services, QObject* parent = nullptr);
    ~MurnavelController() override;

    // --- Owned services -------------------------------------------------------------------
    [[nodiscard]] UserPreferences& preferences() { return *m_preferences; }
    [[nodiscard]] ModifierStateMachine& modifiers() { return *m_modifiers; }
    [[nodiscard]] MurnavelCompositionState& compositionState() { return *m_compositionState; }
    [[nodiscard]] TypingTarget& target() { return *m_services.target; }
    [[nodiscard]] PredictionService* predictions() { return m_services.predictions.get(); }
    [[nodiscard]] UsageAnalyticsStore& usage() { return *m_services.usage; }
    // Stamps clicks in other applications with the latched modifiers; absent without event taps.
    [[nodiscard]] ModifierMouseTap* modifierMouseTap() { return m_modifierMouseTap.get(); }

    // --- Published state ------------------------------------------------------------------
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString>& message);
    [[nodiscard]] bool functionLayerActive() const { return m_functionLayerActive; }
    void setFunctionLayerActive(bool active);
    [[nodiscard]] bool autoCapitalizePreview() const { return m_autoCapitalizePreview; }
    [[nodiscard]] bool autoShiftSentenceStartDismissed() const { return m_autoShiftSentenceStartDismissed; }
    void setAutoShiftSentenceStartDismissed(bool dismissed);
    [[nodiscard]] bool autoShiftSentenceStartConsumed() const { return m_autoShiftSentenceStartConsumed; }
    void setAutoShiftSentenceStartConsumed(bool consumed) { m_autoShiftSentenceStartConsumed = consumed; }
    [[nodiscard]] bool lastContextHadSelection() const { return m_lastContextHadSelection; }
    // A personal ElevenLabs key is configured (environment or developer file).
    [[nodiscard]] bool elevenLabsKeyPresent() const;
    // The predicted words, in rank order, as the engine published them.
    [[nodiscard]] QStringList suggestedWords() const;
    // A suggestion chip's word in the casing it is shown and typed in.
    [[nodiscard]] QString formattedSuggestion(const QString& word) const;
    // The inserts offered as chips for the partial word before the caret (at most three).
    [[nodiscard]] QList<TextInsert> insertSuggestions() const;
    // The suggestion row as published: every correction chip, then the insert chips, then the
    // engine's words until the row holds nine (prediction/suggestionrow.h). Switch scanning and
    // the chip row read it.
    [[nodiscard]] QList<SuggestionRowItem> currentSuggestionRowItems() const;

    // --- Key taps and latches -------------------------------------------------------------
    void handleKeyTap(const KeyboardKey& key);
    void toggleModifier(ModifierRole role);
    [[nodiscard]] bool shouldAutoShiftForKey(const KeyboardKey& key, quint64 baseFlags) const;
    // A click stamped with the latched modifiers has ended (called by the modifier mouse tap).
    void handleModifiedClickCompleted();

    // --- Typing mirror ----------------------------------------------------------------------
    [[nodiscard]] const QString& localPredictionContextText() const { return m_localPredictionContextText; }
    [[nodiscard]] bool hasPartialWord() const { return m_hasPartialWord; }
    [[nodiscard]] bool restoredMirrorPendingReconcile() const { return m_restoredMirrorPendingReconcile; }
    void appendToLocalPredictionContext(const QString& text);
    void removeFromLocalPredictionContext(int count);
    // Replaces the mirror (application switch, caret jump, typing over a selection).
    void adoptIncomingMirror(const QString& text, bool resetSentenceStartLatch);
    void persistTypingMirrorNow();

    // --- Composition state ------------------------------------------------------------------
    [[nodiscard]] bool pendingSuggestionSpace() const { return m_pendingSuggestionSpace; }
    [[nodiscard]] bool pendingSuggestionSpaceArmedOnLineBreak() const { return m_pendingSuggestionSpaceArmedOnLineBreak; }
    [[nodiscard]] bool pendingPunctuationSpace() const { return m_pendingPunctuationSpace; }
    void setPendingSuggestionSpace(bool pending, const QString& reason);
    void setPendingSuggestionSpaceArmedOnLineBreak(bool armed) { m_pendingSuggestionSpaceArmedOnLineBreak = armed; }
    void setPendingPunctuationSpace(bool pending, const QString& reason);
    // Types a deferred chip space; true only when `followingGlyph` went out with it.
    bool injectPendingSuggestionSpaceIfNeeded(quint64 flags, const std::optional<QString>& followingGlyph);
    void flushPendingPunctuationSpace(quint64 flags);
    // The process synthetic keys for the focused field go to; none means session-wide.
    std::optional<qint32> resolveInjectionTarget(const std::optional<LiveField>& field, bool activate);

    // --- Typing target ----------------------------------------------------------------------
    [[nodiscard]] QString resolvedTypingTargetBundleID(const std::optional<LiveField>& field) const;
    [[nodiscard]] bool isHostApplicationBundleID(const QString& bundleID) const;
    [[nodiscard]] const std::optional<qint32>& lastActivatedNonHostAppPID() const { return m_lastActivatedPID; }
    // The focus observer's activation of another application.
    void applicationActivated(qint32 pid);
    // The focus observer's global mouse-down.
    void globalMouseDown();

    // --- Refresh and activity ---------------------------------------------------------------
    void noteMurnavelActivity();
    // Paints at once from the mirror and runs one full refresh 20 ms after the last request.
    void refreshPredictions();
    void refreshPredictionsNow();
    std::function<bool()> isKeyboardPanelVisible = [] { return true; };
    // Re-reads the permission states the notices show (the shell installs PermissionsManager's
    // refresh); asked when a chip, insert, emoji, history paste or full refresh checks trust,
    // so a grant lost while typing brings its notice back. None until installed.
    std::function<void()> refreshPermissions;

    // Puts `text` (and `html`) on the pasteboard, sends Command-V to the typing target and
    // restores the user's contents afterwards; true when the paste was sent.
    bool pasteIntoTypingTarget(const QString& text, const std::optional<QString>& html,
                               const std::optional<LiveField>& field, bool axResistant);

    // --- Paste settle window ----------------------------------------------------------------
    void armPasteSettleWindow(std::chrono::milliseconds duration);
    void waitForPasteSettleWindowIfNeeded();

    // === Autocorrect, insertion, other inputs, refresh, selection and clipboard ============
    struct InputServices
    {
        std::shared_ptr<TypingTargetWriter> writer;
        // Absent: no contraction or spelling fix (expansions and replacement rules still apply).
        std::shared_ptr<AutocorrectRules> autocorrect;
        // Default to the platform's pasteboard and the process-wide history store.
        Pasteboard* pasteboard = nullptr;
        TranscriptionHistoryStore* transcriptions = nullptr;
    };
    // Installs the services of text insertion; examines the clipboard once and starts the 2 s
    // reconciliation timer.
    void setInputServices(InputServices services);

    struct SpellAutoFixUndo
    {
        QString original;
        QString corrected;
    };
    enum class ExternalCaretMotion { unchanged, windowChanged, fieldCleared };
    static constexpr std::chrono::milliseconds reconciliationInterval{2000};
    static constexpr int rejectedSpellAutoFixWordsLimit = 500;
    static constexpr int clipboardPreviewMaxChars = 60;

    // Autocorrect on a finishing key and typed text expansion.
    bool applyTypingAutocorrectIfNeeded(const KeyboardKey& key, quint64 flags);
    bool revertSpellAutoFixIfPossible(const SpellAutoFixUndo& fix);
    static void rememberRejectedSpellAutoFixWord(const QString& word);
    // How an expansion reaches the field: pasted, or typed as keys (ordered with the keys after it).
    enum class InsertDelivery { pasted, typed };
    bool applyInsertExpansion(const QString& triggerWord, const QString& expansion,
                              InsertDelivery delivery = InsertDelivery::pasted);
    [[nodiscard]] QString resolvedTriggerPartialForDelete(const QString& trigger);
    [[nodiscard]] const std::optional<SpellAutoFixUndo>& pendingSpellAutoFixUndo() const;
    [[nodiscard]] bool isRejectedSpellAutoFixWord(const QString& word) const;
    [[nodiscard]] static const QStringList& domDecidedEditorBundleIDs();
    [[nodiscard]] static const QStringList& alwaysCodeBundleIDs();
    void pasteThroughOwnedPasteboard(const QString& text, std::optional<qint32> targetPID);

    // Accepting a word or correction chip.
    void acceptWord(const QString& word, bool isCorrection);
    void executeSuggestionInsertion(SuggestionInsertionPlan::Insert insert, const std::optional<LiveField>& pair,
                                    bool useClipboardPaste, bool spacingViaKeystroke, quint64 flags,
                                    bool followsLineBreak);
    [[nodiscard]] static bool chipAcceptArmedOnLineBreak(bool liveFollowingIsNewline, const QString& localMirrorTail,
                                                         const std::optional<QString>& livePreceding);

    // Other text inputs.
    void acceptInsert(const TextInsert& insert);
    [[nodiscard]] static int insertTriggerDeleteCount(const QString& trigger, const std::optional<QString>& livePartial,
                                                      const std::optional<QString>& localPartial);
    void insertEmoji(const QString& emoji);
    void insertCustomKeyText(const QString& text);
    void pressCustomChords(const QList<KeyChord>& chords);
    void pasteClipboardHistoryEntry(const QString& text);
    void blockSuggestion(const QString& word);
    void eraseAllUserData();

    // The full refresh and the field reconciliation.
    void runPredictionRefresh();
    // (Re)arms the one reconciliation tick: it runs once the field has been quiet for the
    // interval, so nothing ticks while nothing happens.
    void startContextReconciliationTimer();
    void reconcileContextTick();
    // Reads the focused field without holding up keys and calls `apply` with it (and how long
    // the read took), unless a newer change or read request came in meanwhile.
    using FieldReadApply = std::function<void(const std::optional<LiveField>&, std::chrono::nanoseconds)>;
    void readFieldThenApply(FieldReadApply apply);
    void paintMirrorFallback(QStringView source, std::chrono::nanoseconds t0, qint64 axReadMs);
    void applyPredictionRefreshRead(const std::optional<LiveField>& field, std::chrono::nanoseconds readTime,
                                    std::chrono::nanoseconds started);
    void syncLocalPredictionContext(const LiveField& field);
    void noteOwnMirrorEdit();
    [[nodiscard]] bool fieldReadIsBehindOwnEdits(const LiveField& field, std::chrono::nanoseconds readStartedAt) const;
    // Reads the field for a key tap when no read has reached the mirror since launch, the last
    // application switch or an erase.
    void adoptFieldBeforeFirstKeyIfNeeded();
    ExternalCaretMotion classifyExternalCaretMotion(const LiveField& field);
    void adoptExternalCaretContext(const LiveField& field, ExternalCaretMotion motion);
    void noteExternalCaretMove();
    [[nodiscard]] const std::optional<LiveField>& lastExternalRewritePin() const;
    [[nodiscard]] static bool looksLikeKeyboardShortcutHint(const QString& text);

    // Selection and clipboard availability.
    [[nodiscard]] bool clipboardHasText() const;
    [[nodiscard]] QString clipboardPreview() const;
    [[nodiscard]] bool clipboardIsStale() const;
    void updateSelectionState(const LiveField& field);
    void refreshSelectionAvailability();
    void clearContextHeader();
    void applyContextHeader(const LiveField& field);
    void refreshClipboardAvailability();
    [[nodiscard]] static QString clipboardPreviewLine(const QString& text, int maxChars);
    void refreshClipboardFreshness();

    // === AI rewrite (murnavelcontrollerrewrite.cpp) ==========================================
    static constexpr QStringView passwordFieldMessage = u"Murnavel doesn't work in password fields.";

    // The engine the AI chips run; none until the application installs one.
    void setRewriteEngine(std::shared_ptr<RewriteEngine> engine);
    [[nodiscard]] RewriteEngine* rewriter() const;
    // The same engine, shared with those that may outlive a call (the diagnostics probe).
    [[nodiscard]] std::shared_ptr<RewriteEngine> sharedRewriter() const;
    // True from the moment a rewrite has passed its checks until it ends.
    [[nodiscard]] bool rewriteBusy() const;
    // Rewrites the focused field's selection (or whole text, or answers the copied message)
    // with the AI and puts the result back. One at a time: does nothing while one runs.
    void runRewrite(RewriteKind kind);
    // The focused field a rewrite works on, read once at its start; `absoluteSelection` is the
    // element's selection in UTF-16 units of the whole document (the context may be a window).
    struct RewritePin
    {
        TypingContext context;
        AXElementRef element;
        std::optional<TextRange> absoluteSelection;
    };
    // The context and text that put `transcript` into a pinned field: over its selection, else
    // at its caret with one space before it unless the caret follows white space or a line break.
    [[nodiscard]] static std::pair<TypingContext, QString> dictationReplaceContext(const TypingContext& pinnedContext,
                                                                                  const QString& transcript);
    // Ends the watch of the last dictation's text; with `learnPendingEdit`, a pending edit read
    // at least twice is learned first (controllerdictationlearning.cpp).
    void endDictationEditObservation(bool learnPendingEdit);

    // === Dictation polish, insertion and learning (controllerdictationinsert.h) =============
    struct DictationServices;
    [[nodiscard]] DictationServices& dictationServices();
    QCoro::Task<PolishedDictationTranscript> polishedTranscriptIfEnabled(QString text, VibeTone vibeTone,
                                                                   PolishIntensity intensity);
    [[nodiscard]] std::optional<QString> formatDictationForInsertion(const QString& text, bool capitalize,
                                                                     const QString& precedingText);
    [[nodiscard]] QString dictationPrecedingText(const std::optional<TypingContextPair>& pin);
    [[nodiscard]] static bool isEnglishOrAutoLanguageCode(const QString& code);
    std::optional<QUuid> applyDictationTranscript(const DictationTranscriptInsertion& request);
    std::optional<TranscriptionRecord> recordDictationHistory(const DictationHistoryEntry& entry);
    [[nodiscard]] QString dictationPasteText(const QString& text, const std::optional<TypingContextPair>& pin);
    void setDictationInsertDebug(const QString& message);
    [[nodiscard]] const QString& lastDictationInsertDebug() const;
    [[nodiscard]] static QString accessibilityStaleHelp();
    [[nodiscard]] static bool looksLikeEmptyFieldPlaceholder(const QString& value);
    [[nodiscard]] static QString axRole(const AXElementRef& element);
    // The dictation edit watch and the learning of its corrections.
    void beginDictationEditObservation(const QString& insertedText, const AXElementRef& element);
    bool observeDictationEdits(const AXElementRef& element);
    void learnDictationCorrections(const QList<DictationCorrectionDetector::Correction>& corrections);
    [[nodiscard]] const DictationEditWatch* dictationEditWatch() const;

    // --- Custom keys (murnavelcontrollerpanels.cpp) -----------------------------------------
    [[nodiscard]] CustomPanelStore& customPanels() { return *m_services.customPanels; }
    [[nodiscard]] FloatingPanelsCoordinator& floatingPanels();
    // Runs the custom key of that id (click, dwell or scan selection); an unknown id does nothing.
    void runCustomKey(const QUuid& id);
    void toggleModifier(PanelModifier modifier);
    [[nodiscard]] bool isPanelModifierActive(PanelModifier modifier) const;
    [[nodiscard]] bool isScanHighlightedCustomKey(const QUuid& id) const;
    void scroll(ScrollDirection direction, ScrollAmount amount);
    bool openApp(const QString& identifier);
    void runShortcut(const QString& name);
    void postSystemKey(int keyType);
    // Scrolls the application's own front window; set by the application (none: no scrolling).
    std::function<void(ScrollDirection, ScrollAmount)> scrollOwnWindow;
    // The area of the frontmost application to scroll with the wheel, and our own windows
    // above it (global screen coordinates); set by the application.
    std::function<std::optional<QRectF>(ScrollDirection, ScrollAmount)> wheelTargetFrame;
    // Steps the frontmost application's scroll bar when no wheel event could be made.
    std::function<bool(ScrollDirection, ScrollAmount)> scrollFrontmostApp;
    std::function<QList<QRectF>()> ownWindowFrames;

    // === Dictation session (controllerdictationsession.cpp) ===================================
    // The session over the process's services unless one was installed; its changes are the
    // controller's changes.
    [[nodiscard]] DictationSession& dictation();
    void installDictationSession(std::shared_ptr<DictationSession> session);
    void dictationToggle();

    // --- Switch scanning (murnavelcontrollerscan.cpp) -----------------------------------------
    // The scan state machine, re-sent as the controller's changes, and the surface it steps
    // through, rebuilt a turn after the suggestions, inserts, settings or panels changed.
    [[nodiscard]] ScanController& scan();
    // Dwell clicking, its changes re-sent as the controller's (throttled: progress ticks often).
    [[nodiscard]] DwellController& dwell() { return *m_dwell; }
    [[nodiscard]] const ScanSurface& scanSurface() const;
    void applyScanPreferences();
    void rebuildScanSurface();
    void activateScanTarget(const ScanTarget& target, const QList<KeyRow>& layoutRows);
    // Highlights the views ask on every redraw; all false while scan mode is off.
    [[nodiscard]] bool isScanHighlighted(int keyRow, int column) const;
    [[nodiscard]] bool isScanHighlighted(const QString& toolbarID) const;
    [[nodiscard]] bool isScanHighlightedSuggestion(int index) const;
    [[nodiscard]] bool isScanHighlighted(const FloatingControl& control) const;
    // The groups of the floating panel page: its header controls, then the panel list's rows
    // or the open panel's key rows; none while the keyboard shows.
    [[nodiscard]] static QList<QList<ScanTarget>> floatingScanGroups(const PanelNavigator& navigator,
                                                                     const PanelCollection& collection);
    // The dictation chip's toggle, as the chip runs it; none: the "ai-dictate" item does nothing.
    std::function<void()> scanDictationToggle;

Q_SIGNALS:
    void rewriteBusyChanged(bool busy);
    // Any published state of the controller or of its children changed.
    void changed();
    void lastErrorChanged(const std::optional<QString>& message);
    void functionLayerActiveChanged(bool active);
    void autoCapitalizePreviewChanged(bool preview);
    void autoShiftSentenceStartDismissedChanged(bool dismissed);

private:
    struct HostClass
    {
        bool pasteHost = false;
        bool keystrokeSpacingHost = false;
    };

    // Key-tap road.
    [[nodiscard]] std::optional<LiveField> readLivePair();
    [[nodiscard]] std::optional<LiveField> fieldBeforeKey();
    [[nodiscard]] HostClass hostClass(const std::optional<LiveField>& field) const;
    void dropDeferredSpaces(const QString& reason);
    void recordUsageKeystroke(const KeyboardKey& key);
    void clearFunctionLayerAfterSystemKeyIfNeeded(const KeyboardKey& original);
    [[nodiscard]] bool liveFieldHasActiveSelection();
    void updateLocalPredictionContext(const KeyboardKey& key, quint64 flags);
    // The Option layer's dead keys: holds the accent of a dead-key tap, and composes it with
    // the next key (turning `key` into the precomposed character) or types it bare. True when
    // the tap is used up.
    bool applyDeadKey(KeyboardKey& key, quint64 flags, bool secure);
    void logTrailingSpaceOwned(const QString& functionName) const;
    [[nodiscard]] std::optional<QString> followingCharacter(const std::optional<LiveField>& field) const;
    [[nodiscard]] bool caretFollowsLineBreakNow(const std::optional<LiveField>& field) const;
    [[nodiscard]] bool caretPrecedesWhitespaceNow(const std::optional<LiveField>& field) const;
    [[nodiscard]] bool caretIsInFrontOfWordCharacter(const std::optional<LiveField>& field) const;
    [[nodiscard]] static bool isGmailLikeComposeBody(const std::optional<LiveField>& field);
    bool pressRawKey(quint16 code, quint64 flags, std::optional<qint32> toPID);

    // Spacing and punctuation rules.
    bool handleWhitespaceFormattingIfNeeded(const KeyboardKey& key, quint64 flags);
    bool handleCharacterFormattingIfNeeded(const KeyboardKey& key, quint64 flags);
    bool injectManualSpaceIfElectronHost(quint64 flags);
    [[nodiscard]] bool shouldInsertSpaceAfterPunctuation(const QString& bundleID) const;

    // Latches, mirror and start-up.
    void handleActiveFlagsChanged(quint64 flags);
    void updateAutoCapitalizePreview();
    void scheduleMirrorPersist();
    // Marks whether the mirror holds text typed into a field of unknown kind (maybe a password).
    void setMirrorHoldsUnknownFieldText(bool holds);
    void runFirstLaunchMigrations();
    void restoreTypingMirror();
    void pause(std::chrono::milliseconds duration);
    [[nodiscard]] std::chrono::nanoseconds monotonicNow() const;
    [[nodiscard]] std::optional<int> usageKeyCode(const KeyboardKey& key);

    struct Private;
    std::unique_ptr<Private> d;

    Services m_services;
    std::shared_ptr<UserPreferences> m_preferences;
    ModifierStateMachine* m_modifiers = nullptr;
    std::unique_ptr<ModifierMouseTap> m_modifierMouseTap;
    MurnavelCompositionState* m_compositionState = nullptr;

    std::optional<QString> m_lastError;
    bool m_functionLayerActive = false;
    bool m_autoCapitalizePreview = true;
    bool m_autoShiftSentenceStartDismissed = false;
    bool m_autoShiftSentenceStartConsumed = false;
    bool m_lastContextHadSelection = false;

    QString m_localPredictionContextText;
    bool m_hasPartialWord = false;
    bool m_restoredMirrorPendingReconcile = false;
    // Text typed since the mirror last came from a read of the field went into a field that
    // was not known to be plain: it is kept in memory only, and only dictionary words are learned.
    bool m_mirrorHoldsUnknownFieldText = false;
    std::optional<QString> m_caretFollowingCharacter;
    std::chrono::nanoseconds m_lastLocalMirrorMutation{std::chrono::nanoseconds::min()};

    bool m_pendingSuggestionSpace = false;
    bool m_pendingSuggestionSpaceArmedOnLineBreak = false;
    bool m_pendingPunctuationSpace = false;
    std::optional<std::chrono::nanoseconds> m_lastSpaceTapAt;
    std::optional<std::chrono::nanoseconds> m_pasteSettleDeadline;

    std::optional<qint32> m_lastActivatedPID;
    std::optional<QString> m_lastActivatedBundleID;


    // === Autocorrect, insertion, other inputs, refresh, selection and clipboard ============
    struct InputState;
    std::unique_ptr<InputState> m_input;
    [[nodiscard]] TypingTargetWriter* writer() const;
    // The start of a chip, insert, emoji or clipboard input: notes the activity, re-checks the
    // permissions and, without Accessibility trust, shows the waiting line; false then.
    bool beginTypedInput();
    [[nodiscard]] Pasteboard& pasteboard() const;
    [[nodiscard]] bool secureEventInput();
    [[nodiscard]] bool caretInCode(const QString& bundleID, const std::optional<LiveField>& field);
    bool replaceTypedWord(const QString& partial, const QString& replacement,
                          const std::optional<SpellAutoFixUndo>& undo, const KeyboardKey& key);
    void discardRestoredTail();
    void settleComposition(const QString& reason);
    void mirrorPaint();
    void mirrorPaint(const QString& tail, bool partial, bool pendingSpace);
    void deleteRedundantLeadingSpaces(SuggestionInsertionPlan::Insert& insert, quint64 flags,
                                      const std::optional<LiveField>& field, bool routeKeysToTarget);
    bool injectSuggestionTrailingSpace(SuggestionInsertionPlan::TrailingSpace trailingSpace,
                                       const std::optional<LiveField>& field, bool useClipboardPaste, quint64 flags,
                                       const QString& reasonPrefix, bool updateMirror, bool followsLineBreak);
    void applySuggestionTrailingSpaceOutcome(bool typed, SuggestionInsertionPlan::TrailingSpace trailingSpace,
                                             const QString& reasonPrefix);
    void verifyTrailingSpaceAfterPaste(const std::optional<LiveField>& field, bool useClipboardPaste, quint64 flags,
                                       const QString& reasonPrefix);
    void deleteCharacters(int count, quint64 flags, std::optional<qint32> target, quint32 delayMicros);
    void resolveCaretFollowingCharacter(const LiveField& field);

    // AI rewrite.
    struct RewriteState;
    [[nodiscard]] RewriteState& rewriteState() const;
    void setRewriteBusy(bool busy);
    void performRewrite(RewriteKind kind, RewritePin pin, std::optional<QString> customAsk);
    void applyRewriteReplacement(const QString& output, RewriteKind kind, const RewritePin& pin, const QString& source,
                                 const std::optional<TextRange>& sourceRange);
    mutable std::shared_ptr<RewriteState> m_rewrite;
    // Dictation insertion and the edit watch.
    struct DictationState;
    std::unique_ptr<DictationState> m_dictationInsert;
    void noteEditWatch(const QString& note);
    void startDictationLearning();
    void pollDictationEdits();
    std::unique_ptr<ControllerCustomKeys> m_customKeys;

    std::shared_ptr<DictationSession> m_dictation;
    // Switch scanning.
    struct ScanState;
    std::shared_ptr<ScanState> m_scan;
    DwellController* m_dwell = nullptr;
    void installScanning();
    void scheduleScanRebuild();
    [[nodiscard]] QStringList scanToolbarIDs() const;
    [[nodiscard]] bool scanHighlightAt(const std::optional<qint64>& group, qint64 item) const;

    friend class MurnavelControllerRules;
};
