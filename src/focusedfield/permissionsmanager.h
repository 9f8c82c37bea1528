#pragma once

#include <QObject>

enum class MicrophonePermission { granted, denied, undetermined };

// The state of the two grants the system needs: accessibility (to read and write other
// applications' fields) and the microphone. It also spots a stale accessibility grant: the
// process is listed as trusted, yet accessibility calls fail as if the layer were switched off.
//
// Invariant kept by every writer except the reset: `accessibilityGrantStale` is only set while
// the process is trusted.
class PermissionsManager : public QObject
{
    Q_OBJECT
public:
    explicit PermissionsManager(QObject* parent = nullptr);

    [[nodiscard]] bool accessibilityTrusted() const { return m_accessibilityTrusted; }
    // False while the system has not answered yet (untrusted until then, but not refused).
    // Its first answer is announced as a trust change even when it is "untrusted".
    [[nodiscard]] bool accessibilityTrustAnswered() const { return m_accessibilityTrustAnswered; }
    [[nodiscard]] MicrophonePermission microphoneRecordPermission() const { return m_microphone; }
    [[nodiscard]] bool accessibilityGrantStale() const { return m_stale; }

    [[nodiscard]] static MicrophonePermission microphonePermission(int authorizationStatus);

    void refresh();
    void noteAccessibilityFunctional(bool functional);
    [[nodiscard]] bool probeAccessibilityFunctional() const;
    void refreshAccessibilityHealth();
    void resetAccessibilityAuthorization();

Q_SIGNALS:
    void accessibilityTrustedChanged(bool trusted);
    void microphoneRecordPermissionChanged(MicrophonePermission permission);
    void accessibilityGrantStaleChanged(bool stale);

private:
    void setStale(bool stale);
    void finishReset();

    bool m_accessibilityTrusted = false;
    bool m_accessibilityTrustAnswered = true;
    MicrophonePermission m_microphone = MicrophonePermission::undetermined;
    bool m_stale = false;
};
