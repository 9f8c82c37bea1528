#pragma once

#include "platform/accessibility.h"
#include "support/fakes/platform/fakeelement.h"
#include "platform/keyeventposter.h"
#include "platform/workspace.h"

#include <QList>
#include <QPointer>

// A simulated desktop: applications with bundle identifiers, windows, and text fields that
// really take the writes, pastes and key events sent to them. It is the Accessibility,
// Workspace and KeyEventPoster of a test:
//
//     auto desktop = std::make_shared<FakeDesktop>();
//     auto notes = desktop->addApplication(501, u"com.apple.notes"_s, u"Notes"_s);
//     auto field = desktop->addTextField(desktop->addWindow(notes, u"Draft"_s));
//     desktop->focus(field);
//     desktop->applyUnicodeText(u"hi"_s);            // field->text() == "hi"
//     desktop->applyKeyEvent(0, KeyEventPoster::commandFlag);   // Command-A selects all
//
// Key events use the macOS key codes of a US keyboard and its modifier flags.
class FakeDesktop : public Workspace, public Accessibility, public KeyEventPoster
{
    Q_OBJECT
public:
    explicit FakeDesktop(qint32 ownProcessID = 1);
    ~FakeDesktop() override;

    // Building the desktop.
    FakeElementRef addApplication(qint32 processID, const QString& bundleIdentifier, const QString& name);
    FakeElementRef addWindow(const FakeElementRef& application, const QString& title);
    FakeElementRef addGroup(const FakeElementRef& parent, const QString& role = QStringLiteral("AXGroup"));
    FakeElementRef addTextField(const FakeElementRef& parent, FakeElement::FieldOptions options = {},
                                const QString& text = {});
    [[nodiscard]] FakeElementRef application(qint32 processID) const;

    // The user brings an application to the front (posting its activation) or clicks into an
    // element, which also brings its application to the front.
    void activate(qint32 processID);
    void focus(const FakeElementRef& element);
    // Without a frontmost application (the login window, a desktop with nothing in front).
    void clearFrontmost();
    // The element's application moves its focus there without coming to the front.
    void setFocusedElement(const FakeElementRef& element);
    [[nodiscard]] FakeElementRef focusedElement() const;

    // The one place where key events reach the focused field: a key press of `keyCode` with
    // `flags` (characters, Return, Tab, Delete, Forward Delete, arrows, Command-A/C/V/X), or a
    // key press that carries `text`. Each also counts as a global key-down; the keys posted
    // through KeyEventPoster, this application's own, reach the field the same way but do not.
    void applyKeyEvent(quint16 keyCode, quint64 flags = 0);
    void applyUnicodeText(const QString& text, quint64 flags = 0);
    void pressMouseButton();
    void releaseMouseButton();
    // Posts a notification to the observers registered for it on `element`.
    void postNotification(const FakeElementRef& element, QStringView name);

    // Accessibility state.
    // A change reaches the trust observers, as a late answer of the system would.
    // Answered at once unless made to wait: then untrusted until setTrusted() answers.
    void setTrusted(bool trusted);
    void setTrustUnanswered();
    // Trusted, yet every call fails as with a grant from an earlier build.
    void setApiDisabled(bool disabled) { m_apiDisabled = disabled; }
    void setOwnBundleIdentifier(const QString& identifier) { m_ownBundleIdentifier = identifier; }
    void setTrustGrantedByPrompt(bool granted) { m_trustGrantedByPrompt = granted; }
    [[nodiscard]] int promptCount() const { return m_promptCount; }
    // Authorisation resets launched so far, and a switch to make the launch fail.
    [[nodiscard]] const QStringList& authorizationResets() const { return m_authorizationResets; }
    void setAuthorizationResetAvailable(bool available) { m_resetAvailable = available; }
    // Observers alive and their registrations of `name` on `element`.
    [[nodiscard]] int observerCount() const;
    [[nodiscard]] int registrationCount(const FakeElementRef& element, QStringView name) const;
    // Keys posted through KeyEventPoster, as "code/flags" or "text", key-downs only.
    [[nodiscard]] const QStringList& postedKeys() const { return m_postedKeys; }

    // Workspace
    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] std::optional<RunningApplication> runningApplication(qint32 processID) const override;
    [[nodiscard]] QString ownBundleIdentifier() const override { return m_ownBundleIdentifier; }
    bool activateApplication(qint32 processID) override;

    // Accessibility
    [[nodiscard]] bool isProcessTrusted() const override { return m_trusted; }
    [[nodiscard]] bool isTrustAnswered() const override { return m_trustAnswered; }
    bool requestTrustWithPrompt() override;
    void observeTrust(QObject* context, std::function<void(bool)> onChange) override;
    [[nodiscard]] qint32 ownProcessID() const override { return m_ownProcessID; }
    [[nodiscard]] AXElementRef focusedApplication(qint32* error = nullptr) override;
    [[nodiscard]] AXElementRef systemWideFocusedElement(qint32* error = nullptr) override;
    [[nodiscard]] AXElementRef applicationElement(qint32 processID) override;
    [[nodiscard]] std::unique_ptr<AXObserver> createObserver(qint32 processID) override;
    bool launchAuthorizationReset(const QString& bundleIdentifier, std::function<void()> onExit) override;

    // KeyEventPoster
    bool postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;
    bool postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;

private:
    class Observer;
    friend class FakeElement;

    void deliverKeyEvent(quint16 keyCode, quint64 flags);
    void deliverUnicodeText(const QString& text, quint64 flags);
    void typeText(const FakeElementRef& field, const QString& text);
    void moveCaret(const FakeElementRef& field, quint16 keyCode, bool extend);
    void deleteBackward(const FakeElementRef& field, bool forward);
    void copySelection(const FakeElementRef& field, bool cut);
    void paste(const FakeElementRef& field);

    qint32 m_ownProcessID;
    QString m_ownBundleIdentifier = QStringLiteral("com.murnavel.app");
    bool m_trusted = true;
    bool m_trustAnswered = true;
    bool m_apiDisabled = false;
    bool m_trustGrantedByPrompt = true;
    bool m_resetAvailable = true;
    int m_promptCount = 0;
    QList<FakeElementRef> m_applications;
    std::optional<qint32> m_frontmost;
    QStringList m_authorizationResets;
    QList<QPointer<Observer>> m_observers;
    QList<std::pair<QPointer<QObject>, std::function<void(bool)>>> m_trustObservers;
    QStringList m_postedKeys;
};
