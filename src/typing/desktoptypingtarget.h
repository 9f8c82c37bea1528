#pragma once

#include "typing/typingtarget.h"

class FocusedAppReader;
class KeyInjector;

// The typing target over the focused-field reader, the key injector and the platform's
// accessibility layer and workspace, as installed with platform::install (the Linux desktop,
// or the fake desktop in tests). Activating another application is not offered by the
// workspace, so activateProcess() reports false and keys go to the focused application.
//
// Where synthetic keys need no accessibility grant (X11's XTest), pass
// KeyPosting::withoutGrant: keys then always type, and only reading fields depends on the
// accessibility layer (a read that fails leaves the controller on its own mirror).
class DesktopTypingTarget : public TypingTarget
{
public:
    enum class KeyPosting { needsGrant, withoutGrant };

    DesktopTypingTarget(FocusedAppReader& reader, KeyInjector& injector, KeyPosting posting = KeyPosting::needsGrant);

    [[nodiscard]] bool isTrusted() const override;
    [[nodiscard]] std::optional<LiveField> readFocusedField() override;
    void readFocusedFieldLater(std::function<void(std::optional<LiveField>)> done) override;
    [[nodiscard]] bool readsWait() const override;
    [[nodiscard]] bool focusedFieldIsSecure() override;
    [[nodiscard]] bool focusedFieldIsKnownPlain() override;
    bool tapKey(const KeyboardKey& key, quint64 flags) override;
    bool tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID) override;
    bool postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID) override;
    bool typeText(const QString& text, quint64 flags) override;
    [[nodiscard]] qint32 ownProcessID() const override;
    [[nodiscard]] QString ownBundleID() const override;
    [[nodiscard]] std::optional<QString> bundleIDOfProcess(qint32 pid) const override;
    [[nodiscard]] std::optional<QString> frontmostBundleID() const override;
    bool activateProcess(qint32 pid) override;

private:
    FocusedAppReader& m_reader;
    KeyInjector& m_injector;
    KeyPosting m_posting;
};
