/*
 * Fixtures that run the real typing controller and chrome session on a fake desktop, so wiring
 * tests exercise the classes together without a real window system. The fixture installs one fake
 * as three platform services, builds the reader and injector, then the controller, and puts the
 * display options, clipboard history and chrome session over it. Tests change state through the
 * fake desktop, the shared pasteboard or the display source, and look at the result through the
 * session or the controller. Tear-down runs the other way, dependents first and the platform
 * services last. The plain keyboard session is separate: it gives a panel host fixed answers plus
 * whatever suggestions a test places in it.
 */
#pragma once

#include "app/accessibilitydisplay.h"
#include "app/controllerchromesession.h"
#include "history/usageanalyticsstore.h"
#include "keyboard/keyboardsession.h"
#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/clipboardhistory.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <gtest/gtest.h>

#include <memory>

// Display options the test sets; announce() tells the display to read them again.
class SettableDisplaySource final : public DisplayOptionsSource
{
public:
    // Changing this alone tells nobody. The new values are there for the next read(), but
    // listeners learn of them only through announce().
    DisplayOptions options;
    DisplayOptions read() const override { return options; }
    void announce() { Q_EMIT changed(); }
};

// The keyboard's session as far as the panel host needs it: the settings and the suggestions
// the test offers, nothing latched.
class PlainKeyboardSession final : public KeyboardSession
{
public:
    explicit PlainKeyboardSession(UserPreferences& preferences) : m_preferences(preferences) {}

    // Returned as it stands by suggestions(). Fill it first and then call publishSuggestions(),
    // since assigning it emits nothing.
    SuggestionOffer offer;
    void publishSuggestions() { Q_EMIT suggestionsChanged(); }

    UserPreferences& preferences() const override { return m_preferences; }
    DisplayOptions displayOptions() const override { return {}; }
    bool isModifierActive(ModifierRole) const override { return false; }
    bool isModifierLocked(ModifierRole) const override { return false; }
    bool functionLayerActive() const override { return false; }
    bool autoCapitalizePreview() const override { return false; }
    bool autoShiftSentenceStartDismissed() const override { return false; }
    bool isScanHighlighted(int, int) const override { return false; }
    bool isSuggestionScanHighlighted(int) const override { return false; }
    void handleKeyTap(const KeyboardKey&) override {}
    SuggestionOffer suggestions() const override { return offer; }
    QString formattedSuggestion(const QString& word) const override { return word; }
    void acceptWord(const QString&, bool) override {}
    void acceptInsert(const TextInsert&) override {}
    void blockSuggestion(const QString&) override {}
    PermissionSnapshot permissions() const override { return {}; }
    QString lastError() const override { return {}; }
    QString accessibilityDeniedHelp() const override { return {}; }
    void refreshPermissions() override {}
    void refreshAccessibilityHealth() override {}
    void promptForAccessibility() override {}
    void openAccessibilitySettings() override {}
    void resetAccessibilityAuthorization() override {}
    void retryMouseTapsIfNeeded() override {}
    bool isKeyboardPanelVisible() const override { return true; }
    void restartPredictionRefresh() override {}

private:
    // Held by reference, so the preferences have to outlive this session, and changes a test makes
    // to them show here at once.
    UserPreferences& m_preferences;
};

// The typing controller on the fake desktop (a focused field of "org.example.editor"), with the
// clipboard history, the display options and the chrome session over them.
class ControllerChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static resets here and below run before the objects are built, so state kept outside
        // the fixture does not carry over from an earlier test.
        ModelFallback::resetForTesting();
        // One object serves as accessibility, workspace and key poster, so the focus that is read
        // and the keys that are posted concern the same desktop.
        desktop = std::make_shared<FakeDesktop>(100);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        reader = std::make_unique<FocusedAppReader>();
        injector = std::make_unique<KeyInjector>();
        // Built from the inside out: the application with process 501, its window "Untitled", then
        // the text field in that window.
        field = desktop->addTextField(
            desktop->addWindow(desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor")),
                               QStringLiteral("Untitled")));
        desktop->focus(field);

        MurnavelController::Services services;
        // The typing target and the writer passed to setInputServices() share this reader and
        // injector, which is why both exist before the controller.
        services.target = std::make_shared<DesktopTypingTarget>(*reader, *injector);
        services.reader = reader.get();
        // Plain pointers to members of the fixture. These stores are constructed before SetUp and
        // destroyed after TearDown, so they outlast the controller.
        services.usage = &usage;
        services.vocabulary = &vocabulary;
        services.inserts = &inserts;
        // Waits that go through this hook return at once, so they add no time to a test.
        services.pause = [](std::chrono::milliseconds) {};
        controller = std::make_unique<MurnavelController>(std::move(services));
        controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*reader, *injector), nullptr,
                                      &testplatform::pasteboard(), nullptr});

        auto source = std::make_unique<SettableDisplaySource>();
        // Taken before the move below, because the unique_ptr is empty afterwards. The pointer
        // owns nothing and is for use only while the display exists.
        displaySource = source.get();
        display = std::make_unique<AccessibilityDisplay>(std::move(source));
        // The same pasteboard that the controller was given, so a test's copy is seen by both.
        history = std::make_unique<ClipboardHistory>(testplatform::pasteboard());
        session = std::make_unique<ControllerChromeSession>(*controller, *display, *history);
    }

    void TearDown() override
    {
        // The session was built on the controller, display and history, so it goes first. The
        // controller goes before the reader and injector for the same reason.
        session.reset();
        history.reset();
        display.reset();
        controller.reset();
        reader.reset();
        injector.reset();
        // Uninstalled only after the objects above are gone, so their destructors still find the
        // fake. Installing null keeps this test's desktop from serving a later one.
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
    }

    std::shared_ptr<FakeDesktop> desktop;
    std::unique_ptr<FocusedAppReader> reader;
    std::unique_ptr<KeyInjector> injector;
    FakeElementRef field;
    UsageAnalyticsStore usage;
    VocabularyStore vocabulary;
    InsertsStore inserts;
    std::unique_ptr<MurnavelController> controller;
    SettableDisplaySource* displaySource = nullptr;
    std::unique_ptr<AccessibilityDisplay> display;
    std::unique_ptr<ClipboardHistory> history;
    std::unique_ptr<ControllerChromeSession> session;
};
