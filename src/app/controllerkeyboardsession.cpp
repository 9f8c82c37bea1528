/*
 * Gives the keyboard's views their state from the controller, the permissions manager and the
 * display options, and turns that state into three separate change signals. Each signal has a
 * snapshot of what was last announced; publishChanges() takes a fresh one, compares, stores and
 * only then emits. Signals from the sources reach it through publishChangesLater(), once per turn
 * of the event loop, while taps and chips call it directly. Turning accessibility on is a chain of
 * attempts, each tried only when the one before it failed.
 */
#include "app/controllerkeyboardsession.h"

#include "app/accessibilitydisplay.h"
#include "dwell/scancontroller.h"
#include "platform/accessibility.h"
#include "focusedfield/permissionsmanager.h"
#include "keys/hotkeymanager.h"
#include "platform/log.h"
#include "platform/service.h"
#include "prediction/suggestionrow.h"
#include "typing/murnavelcontroller.h"
#include "settings/userpreferences.h"
#include "typing/predictionservice.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {

const Log& sessionLog()
{
    // Built on the first call and shared from then on, so it does not depend on the order in which
    // static objects are initialised.
    static const Log log(u"app.keyboard");
    return log;
}

// A role's place here is its slot in KeyState's active and locked arrays: shift is 0, control 2,
// capsLock 4. A sixth role would need both arrays to grow, or keyState() would write past their
// end.
constexpr std::array<ModifierRole, 5> allRoles{ModifierRole::shift, ModifierRole::option, ModifierRole::control,
                                               ModifierRole::command, ModifierRole::capsLock};

MicrophoneAccess microphoneAccess(MicrophonePermission permission)
{
    switch (permission) {
    case MicrophonePermission::granted: return MicrophoneAccess::granted;
    case MicrophonePermission::denied: return MicrophoneAccess::denied;
    // Leaves the switch to share the final return, which also answers for a value outside the
    // enum.
    case MicrophonePermission::undetermined: break;
    }
    return MicrophoneAccess::undetermined;
}

} // namespace

ControllerKeyboardSession::ControllerKeyboardSession(MurnavelController& controller, PermissionsManager& permissions,
                                                     AccessibilityDisplay& display, QObject* parent)
    : KeyboardSession(parent), m_controller(controller), m_permissions(permissions), m_display(display)
{
    // Only a default: the member is public, so an owner can put another function in its place.
    // Where gsettings is not on the path it reports failure without starting a process.
    switchDesktopAccessibilityOn = [] {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            return false;
        // The call waits for the program to end. A failed start or a crash comes back as a
        // negative number and a refused setting as a non-zero exit code, so only 0 counts as
        // success.
        return QProcess::execute(gsettings, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                             QStringLiteral("toolkit-accessibility"), QStringLiteral("true")})
               == 0;
    };
    // The snapshots are filled before any signal is watched, so the first comparison is with the
    // state at construction. Left at their defaults, one small change could set off all three
    // signals. Virtual calls made from here reach this class's versions, not those of a subclass.
    m_keyState = keyState();
    m_suggestions = shownSuggestions();
    m_notices = notices();

    // The prediction engine is one of the controller's children: its changes come through changed().
    const auto watch = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &ControllerKeyboardSession::publishChangesLater);
    };
    // Several of these may fire for one event; after the first, each costs only a test of the
    // pending flag.
    watch(&m_controller, &MurnavelController::changed);
    watch(&m_controller, &MurnavelController::lastErrorChanged);
    watch(&m_controller, &MurnavelController::functionLayerActiveChanged);
    watch(&m_controller, &MurnavelController::autoCapitalizePreviewChanged);
    watch(&m_controller, &MurnavelController::autoShiftSentenceStartDismissedChanged);
    watch(&m_permissions, &PermissionsManager::accessibilityTrustedChanged);
    watch(&m_permissions, &PermissionsManager::accessibilityGrantStaleChanged);
    watch(&m_permissions, &PermissionsManager::microphoneRecordPermissionChanged);
    watch(&m_display, &AccessibilityDisplay::reduceMotionChanged);
    watch(&m_display, &AccessibilityDisplay::reduceTransparencyChanged);
    watch(&m_display, &AccessibilityDisplay::increaseContrastChanged);
    watch(&m_display, &AccessibilityDisplay::differentiateWithoutColorChanged);
}

ControllerKeyboardSession::~ControllerKeyboardSession() = default;

UserPreferences& ControllerKeyboardSession::preferences() const
{
    return m_controller.preferences();
}

DisplayOptions ControllerKeyboardSession::displayOptions() const
{
    return m_display.options();
}

bool ControllerKeyboardSession::isModifierActive(ModifierRole role) const
{
    return m_controller.modifiers().isActive(role);
}

bool ControllerKeyboardSession::isModifierLocked(ModifierRole role) const
{
    return m_controller.modifiers().isLocked(role);
}

bool ControllerKeyboardSession::functionLayerActive() const
{
    return m_controller.functionLayerActive();
}

bool ControllerKeyboardSession::autoCapitalizePreview() const
{
    return m_controller.autoCapitalizePreview();
}

bool ControllerKeyboardSession::autoShiftSentenceStartDismissed() const
{
    return m_controller.autoShiftSentenceStartDismissed();
}

bool ControllerKeyboardSession::isScanHighlighted(int keyRow, int column) const
{
    return m_controller.isScanHighlighted(keyRow, column);
}

bool ControllerKeyboardSession::isSuggestionScanHighlighted(int column) const
{
    return m_controller.isScanHighlightedSuggestion(column);
}

void ControllerKeyboardSession::handleKeyTap(const KeyboardKey& key)
{
    m_controller.handleKeyTap(key);
    // The insert chips follow the mirror, which a tap moves without a change signal of its own.
    publishChanges();
}

SuggestionOffer ControllerKeyboardSession::suggestions() const
{
    // The row as the controller publishes it; the views compose it again by the same rule.
    SuggestionOffer offer;
    // The row is sorted into one list per kind. Order within a kind is kept, but not how the kinds
    // were mixed: word, correction, word becomes one correction and two words.
    for (const SuggestionRowItem& item : m_controller.currentSuggestionRowItems()) {
        switch (item.kind()) {
        case SuggestionRowItem::Kind::correction:
            offer.corrections.append(
                {item.candidate().original, item.candidate().correction, item.candidate().editDistance});
            break;
        case SuggestionRowItem::Kind::insert:
            offer.inserts.append(item.textInsert());
            break;
        case SuggestionRowItem::Kind::word:
            offer.words.append(item.text());
            break;
        }
    }
    return offer;
}

QString ControllerKeyboardSession::formattedSuggestion(const QString& word) const
{
    return m_controller.formattedSuggestion(word);
}

void ControllerKeyboardSession::acceptWord(const QString& word, bool isCorrection)
{
    m_controller.acceptWord(word, isCorrection);
    // Publishing has to follow the controller's call, since the comparison reads the controller's
    // state as the call left it.
    publishChanges();
}

void ControllerKeyboardSession::acceptInsert(const TextInsert& insert)
{
    m_controller.acceptInsert(insert);
    publishChanges();
}

void ControllerKeyboardSession::blockSuggestion(const QString& word)
{
    m_controller.blockSuggestion(word);
    publishChanges();
}

PermissionSnapshot ControllerKeyboardSession::permissions() const
{
    // No notice says accessibility is off before the system has answered: the first paint
    // usually comes before its answer, and a notice shown then would flash and shift the keys.
    return {m_permissions.accessibilityTrusted() || !m_permissions.accessibilityTrustAnswered(),
            m_permissions.accessibilityGrantStale(),
            microphoneAccess(m_permissions.microphoneRecordPermission())};
}

QString ControllerKeyboardSession::lastError() const
{
    // No error and an empty error both read as an empty string, which the notices compare as
    // equal.
    return m_controller.lastError().value_or(QString());
}

QString ControllerKeyboardSession::accessibilityDeniedHelp() const
{
    return MurnavelController::accessibilityStaleHelp();
}

void ControllerKeyboardSession::refreshPermissions()
{
    m_permissions.refresh();
}

void ControllerKeyboardSession::refreshAccessibilityHealth()
{
    m_permissions.refreshAccessibilityHealth();
}

void ControllerKeyboardSession::promptForAccessibility()
{
    (void)platform::service<Accessibility>().requestTrustWithPrompt();
    // The prompt's own answer is dropped; the notices go by what the permissions manager reads
    // now.
    m_permissions.refresh();
}

const QString ControllerKeyboardSession::accessibilitySwitchFailedMessage = QStringLiteral(
    "Could not turn accessibility on. Turn on the desktop\u2019s assistive technologies setting "
    "(org.gnome.desktop.interface toolkit-accessibility) and check that at-spi2-core runs.");

void ControllerKeyboardSession::openAccessibilitySettings()
{
    // Only a failure is written to the error line. Success leaves whatever stood there.
    if (const std::optional<QString> failure = switchAccessibilityOn())
        m_controller.setLastError(*failure);
}

std::optional<QString> ControllerKeyboardSession::switchAccessibilityOn()
{
    // The free desktops have no one settings page: the switch itself is turned on here. The
    // prompt before this has already tried the accessibility bus's own switch.
    Accessibility& ax = platform::service<Accessibility>();
    // The order matters: the prompt is made only when the process is not yet trusted, and the
    // desktop's setting below is touched only when the prompt has failed as well.
    if (ax.isProcessTrusted() || ax.requestTrustWithPrompt()) {
        m_permissions.refresh();
        return std::nullopt;
    }
    // An empty function counts as a switch that did not work. After a successful one trust is
    // requested again, before the refresh, so that the refresh reads the state after that request.
    if (switchDesktopAccessibilityOn && switchDesktopAccessibilityOn()) {
        sessionLog().notice(u"turned the desktop's accessibility setting on");
        (void)ax.requestTrustWithPrompt();
        m_permissions.refresh();
        return std::nullopt;
    }
    sessionLog().error(u"could not turn accessibility on: no accessibility bus and no desktop setting to change");
    return accessibilitySwitchFailedMessage;
}

void ControllerKeyboardSession::resetAccessibilityAuthorization()
{
    m_permissions.resetAccessibilityAuthorization();
}

void ControllerKeyboardSession::retryMouseTapsIfNeeded()
{
    // The pointer is null until setHotkeyManager() is called, and a retry before that does
    // nothing.
    if (m_hotkeys)
        m_hotkeys->retryMouseTapsIfNeeded();
}

bool ControllerKeyboardSession::isKeyboardPanelVisible() const
{
    return m_controller.isKeyboardPanelVisible();
}

void ControllerKeyboardSession::restartPredictionRefresh()
{
    // Drops the pending debounced refresh and runs the full one now.
    m_controller.refreshPredictionsNow();
}

ControllerKeyboardSession::KeyState ControllerKeyboardSession::keyState() const
{
    KeyState state;
    const ModifierStateMachine& modifiers = m_controller.modifiers();
    for (size_t i = 0; i < allRoles.size(); ++i) {
        state.active[i] = modifiers.isActive(allRoles[i]);
        state.locked[i] = modifiers.isLocked(allRoles[i]);
    }
    state.functionLayer = m_controller.functionLayerActive();
    state.preview = m_controller.autoCapitalizePreview();
    state.previewDismissed = m_controller.autoShiftSentenceStartDismissed();
    state.display = m_display.options();
    // Each scan step repaints the keys and chips it lights or unlights.
    const ScanController& scan = m_controller.scan();
    // Moving from column 2 to column 3 of the same row changes only the last number, and that is
    // enough to make the states differ. The phase becomes an int merely to be compared.
    state.scan = {m_controller.preferences().scanModeEnabled(), int(scan.phase()), scan.rowIndex(), scan.columnIndex()};
    return state;
}

ControllerKeyboardSession::ShownSuggestions ControllerKeyboardSession::shownSuggestions() const
{
    SuggestionOffer offer = suggestions();
    // There may be no prediction service; the tail is then empty and the mid-word flag false, so
    // two snapshots taken without one differ only by their chips.
    PredictionService* predictions = m_controller.predictions();
    return {std::move(offer.corrections), std::move(offer.inserts), std::move(offer.words),
            predictions ? predictions->contextTail() : QString(), predictions && predictions->lastIsMidWord()};
}

ControllerKeyboardSession::Notices ControllerKeyboardSession::notices() const
{
    return {permissions(), lastError()};
}

void ControllerKeyboardSession::publishChangesLater()
{
    // Sets the flag and reads its old value in one step: the first call of a turn queues the work,
    // and later ones return here.
    if (std::exchange(m_publishPending, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // A tap may have published since this was queued and cleared the flag, which leaves
        // nothing to do. If a later change then set it again, two calls are waiting: the first
        // publishes and the second finds the flag down.
        if (m_publishPending)
            publishChanges();
    }, Qt::QueuedConnection);
}

void ControllerKeyboardSession::publishChanges()
{
    // Cleared before anything is sent, so a change made by a listener during the signals below can
    // queue a new round.
    m_publishPending = false;
    // The snapshot is stored before the signal, so a listener that leads back into this method
    // finds no difference and the signal does not repeat without end. A tap that only latches
    // shift turns active[0] from false to true and sends keyStateChanged alone.
    if (KeyState state = keyState(); !(state == m_keyState)) {
        m_keyState = state;
        Q_EMIT keyStateChanged();
    }
    // Taken only now, after the listeners of the signal above have run, so it includes whatever
    // they changed.
    if (ShownSuggestions shown = shownSuggestions(); !(shown == m_suggestions)) {
        m_suggestions = std::move(shown);
        Q_EMIT suggestionsChanged();
    }
    if (Notices current = notices(); !(current == m_notices)) {
        m_notices = std::move(current);
        Q_EMIT noticesChanged();
    }
}
