/*
 * Caches the grant states and signals when a fresh reading differs from the cache. `refresh`
 * compares trust and microphone, and `setStale` does the same for the stale flag, which is fed
 * either by a caller's own experience or by the probe. A reset runs outside this path: it starts a
 * tool, returns without waiting, and `finishReset` later prompts for trust and announces the
 * result unconditionally.
 */
#include "focusedfield/permissionsmanager.h"

#include "platform/accessibility.h"
#include "platform/microphoneauthorization.h"
#include "platform/service.h"
#include "platform/workspace.h"

#include <QPointer>

namespace {

MicrophonePermission currentMicrophonePermission()
{
    return PermissionsManager::microphonePermission(platform::service<MicrophoneAuthorization>().authorizationStatus());
}

} // namespace

PermissionsManager::PermissionsManager(QObject* parent)
    : QObject(parent)
    , m_accessibilityTrusted(platform::service<Accessibility>().isProcessTrusted())
    , m_accessibilityTrustAnswered(platform::service<Accessibility>().isTrustAnswered())
    , m_microphone(currentMicrophonePermission())
{
    // The system's answer may come after the launch has asked (never waited on).
    platform::service<Accessibility>().observeTrust(this, [this](bool) { refresh(); });
}

MicrophonePermission PermissionsManager::microphonePermission(int authorizationStatus)
{
    switch (authorizationStatus) {
    case 3: return MicrophonePermission::granted;
    case 0: return MicrophonePermission::undetermined;
    // Any other number, such as 1, 2 or -1, reads as denied, so an unknown status is never
    // mistaken for a grant.
    default: return MicrophonePermission::denied;
    }
}

void PermissionsManager::refresh()
{
    const bool trusted = platform::service<Accessibility>().isProcessTrusted();
    const bool answered = platform::service<Accessibility>().isTrustAnswered();
    if (trusted != m_accessibilityTrusted || answered != m_accessibilityTrustAnswered) {
        // Both values are stored before the signal, so a slot that calls the getters sees the new
        // pair.
        m_accessibilityTrusted = trusted;
        m_accessibilityTrustAnswered = answered;
        Q_EMIT accessibilityTrustedChanged(trusted);
    }
    const MicrophonePermission microphone = currentMicrophonePermission();
    if (microphone != m_microphone) {
        m_microphone = microphone;
        Q_EMIT microphoneRecordPermissionChanged(microphone);
    }
}

void PermissionsManager::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    Q_EMIT accessibilityGrantStaleChanged(stale);
}

void PermissionsManager::noteAccessibilityFunctional(bool functional)
{
    // Without trust a failing call is expected, so the flag becomes false whatever `functional`
    // says.
    setStale(platform::service<Accessibility>().isProcessTrusted() && !functional);
}

// Returns true when untrusted, as there is no grant that could be broken. Otherwise just
// `apiDisabled` counts as failure; other errors still pass as working.
bool PermissionsManager::probeAccessibilityFunctional() const
{
    auto& ax = platform::service<Accessibility>();
    if (!ax.isProcessTrusted())
        return true;
    qint32 error = AXError::success;
    (void)ax.systemWideFocusedElement(&error);
    return error != AXError::apiDisabled;
}

void PermissionsManager::refreshAccessibilityHealth()
{
    // Must come first: the next line relies on the cached trust being current, and skips the probe
    // when it is false.
    refresh();
    setStale(m_accessibilityTrusted && !probeAccessibilityFunctional());
}

void PermissionsManager::resetAccessibilityAuthorization()
{
    QString bundleID = platform::service<Workspace>().ownBundleIdentifier();
    if (bundleID.isEmpty())
        bundleID = QStringLiteral("com.murnavel.app");
    QPointer<PermissionsManager> self(this);
    const bool launched = platform::service<Accessibility>().launchAuthorizationReset(bundleID, [self] {
        // The tool reports from its own thread: hop to ours before touching anything.
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->finishReset(); }, Qt::QueuedConnection);
    });
    // When the tool did not start, the finish runs directly and its signals arrive before this
    // function returns; otherwise they come later, from the event loop.
    if (!launched)
        finishReset();
}

void PermissionsManager::finishReset()
{
    // Assigned without comparing, so observers hear of the outcome even when nothing changed.
    m_stale = false;
    // Slots of this signal still read the old trust value; the new one is stored and announced
    // just after.
    Q_EMIT accessibilityGrantStaleChanged(false);
    m_accessibilityTrusted = platform::service<Accessibility>().requestTrustWithPrompt();
    Q_EMIT accessibilityTrustedChanged(m_accessibilityTrusted);
}
