#pragma once

#include "platform/accessibility.h"

#include <chrono>
#include <memory>

// The accessibility layer over AT-SPI 2. Focus is tracked through AT-SPI focus events (with a
// bounded search of the tree when no event has arrived yet); character offsets, which AT-SPI
// counts in code points, are converted to UTF-16 units (Qt applications already send UTF-16
// positions and are recognised by their toolkit name); every call is bounded by a short
// time-out so that a hung application cannot freeze the keyboard. A password field
// (ATSPI_ROLE_PASSWORD_TEXT) has the subrole "AXSecureTextField" and never gives its text.
//
// "Trusted" means the accessibility bus is reachable and switched on (org.a11y.Status
// IsEnabled), as last heard from the session bus (AtspiTrustWatcher: asked once, then kept by
// the launcher's change signal, so asking is free); asking for trust switches it on, as
// screen readers do. Linux has no per-app
// grant to reset, so launchAuthorizationReset() reports itself unavailable.
//
// AT-SPI events arrive through the GLib main context, which Qt's event loop runs on Linux.
class AtspiAccessibility : public Accessibility
{
public:
    static constexpr std::chrono::milliseconds callTimeout{400};
    // Scroll keys read other applications' scroll areas on the main thread.
    static constexpr std::chrono::milliseconds scrollCallTimeout{250};
    // A freshly started application may take longer to build its tree.
    static constexpr std::chrono::milliseconds startupTimeout{3000};

    AtspiAccessibility();
    ~AtspiAccessibility() override;

    [[nodiscard]] bool isProcessTrusted() const override;
    [[nodiscard]] bool isTrustAnswered() const override;
    [[nodiscard]] bool readsAreRoundTrips() const override { return true; }
    bool requestTrustWithPrompt() override;
    void requestTrust() override;
    void observeTrust(QObject* context, std::function<void(bool)> onChange) override;
    [[nodiscard]] qint32 ownProcessID() const override;
    [[nodiscard]] AXElementRef focusedApplication(qint32* error = nullptr) override;
    [[nodiscard]] AXElementRef systemWideFocusedElement(qint32* error = nullptr) override;
    [[nodiscard]] AXElementRef knownFocusedElement() override;
    [[nodiscard]] AXElementRef lastKnownFocusedElement(qint32 processID) override;
    [[nodiscard]] AXElementRef applicationElement(qint32 processID) override;
    [[nodiscard]] std::unique_ptr<AXObserver> createObserver(qint32 processID) override;
    bool launchAuthorizationReset(const QString& bundleIdentifier, std::function<void()> onExit) override;

    struct Private;

private:
    std::shared_ptr<Private> d;
};
