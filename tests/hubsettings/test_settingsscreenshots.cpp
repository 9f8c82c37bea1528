/*
 * Builds settings and hub views on the fixture's session and services, gives them a fixed size and
 * saves a grab of each as a PNG. What a picture should show is put into the preferences, the
 * services or the panel store before its view is built. The tests fail when a window is not
 * exposed or a file is not written; whether a picture looks right is left to the person who opens
 * it.
 */
#include "hub/hubpages.h"
#include "hub/hubshellview.h"
#include "hub/settings/accessibilitypanelview.h"
#include "hub/settings/settingshubpages.h"
#include "hub/settings/settingspanelview.h"
#include "panels/custompanelstore.h"
#include "settings/appupdater.h"
#include "settings/updaterdriver.h"
#include "settingsfixture.h"

#include <QDir>
#include <QScrollArea>

// Writes the settings pages, the Custom Keys page and the update card into the folder
// $MURNAVEL_SETTINGS_SCREENSHOTS (run under Xvfb with QT_QPA_PLATFORM=xcb; see
// docs/development.md). Skipped when the variable is unset.
namespace {

// Reports a successful start and then ignores both kinds of check, so an updater can run here
// without looking for updates. The available version is announced by the test itself.
class IdleDriver : public UpdaterDriver
{
public:
    StartResult start(QString&) override { return StartResult::started; }
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
};

// False means either that the window was not exposed in time or that the image could not be
// written, so one assertion at the caller covers both.
bool save(QWidget& widget, const QString& path)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    // Exposure only says that the window is on screen. The wait runs the event loop a little
    // longer, so outstanding layout and paint events are handled before the grab.
    QTest::qWait(200);
    return widget.grab().save(path);
}

class SettingsScreenshot : public SettingsFixture
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("MURNAVEL_SETTINGS_SCREENSHOTS");
        // A skip raised in SetUp leaves this function at once and keeps the test body from
        // running, so nothing below is written to the defaults or the services.
        if (folder.isEmpty())
            GTEST_SKIP() << "MURNAVEL_SETTINGS_SCREENSHOTS not set";
        testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
        services.devices = {{QStringLiteral("built-in"), QStringLiteral("Built-in Audio Analog Stereo")}};
        session.setAccessibilityTrusted(false);
    }

    QString folder;
    // Stays unset in these tests, so the category name handed to the panel decides which page
    // opens.
    HubPendingValue pending;
};

TEST_F(SettingsScreenshot, SettingsPages)
{
    // The custom preset goes with the custom colours that the appearance picture scrolls to.
    session.preferences().setThemePreset(ThemePreset::custom);
    session.preferences().setLuxuryThemeEnabled(true);
    const struct
    {
        QString category;
        QString file;
    } pages[] = {{u"keyboard"_s, u"settings-general.png"_s},       {u"appearance"_s, u"settings-appearance.png"_s},
                 {u"dictation"_s, u"settings-dictation.png"_s},    {u"accessibility"_s, u"settings-accessibility.png"_s},
                 {u"privacy"_s, u"settings-privacy.png"_s}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file.toStdString());
        SettingsPanelView shell(session, services, pending, p.category);
        shell.setFixedSize(1040, 720);
        // The opened parts in view: Advanced dwell, the custom colours.
        QWidget* focus = nullptr;
        // The cast gives null for the other pages, so the dwell section is opened on the
        // accessibility page alone.
        if (auto* accessibility = qobject_cast<AccessibilityPanelView*>(shell.page())) {
            accessibility->setAdvancedDwellExpanded(true);
            focus = shell.page()->findChild<QWidget*>(u"bottomRight"_s);
        }
        if (p.category == u"appearance")
            focus = shell.page()->findChild<QWidget*>(u"custom-colors"_s);
        shell.show();
        // Scrolling works from widget geometry, so the panel is shown and given 100 ms to lay
        // itself out first. The margin of 40 keeps some space above or below the focused part.
        if (focus) {
            QTest::qWait(100);
            shell.findChild<QScrollArea*>(u"settings-content"_s)->ensureWidgetVisible(focus, 0, 40);
        }
        ASSERT_TRUE(save(shell, QDir(folder).filePath(p.file)));
    }
}

TEST_F(SettingsScreenshot, HubPages)
{
    // The buttons are added to a local copy; the store sees them once setCollection hands it back.
    // The first panel is indexed directly, so the collection needs at least one.
    PanelCollection collection = services.panelStore().collection();
    for (const QString& name : {u"Hello!"_s, u"On my way"_s, u"⌘ Tab"_s, u"Scroll down"_s, u"Thanks"_s, u"Terminal"_s}) {
        PanelButton button;
        button.id = QUuid::createUuid();
        button.style.name = name;
        collection.panels[0].buttons.append(button);
    }
    services.panelStore().setCollection(collection);
    // Declared ahead of both shells, so it is destroyed after them.
    AppUpdater updates(AppUpdater::BuildValues{QStringLiteral("com.murnavel.app"), QStringLiteral("updates.example.org")});
    session.setUpdates(&updates);

    HubPageTable table = HubPageTable::standard();
    SettingsHubPages::install(table, services);
    HubShellView keys(session, table);
    keys.setFixedSize(1200, 800);
    keys.select(HubDestination::customKeys);
    ASSERT_TRUE(save(keys, QDir(folder).filePath(QStringLiteral("hub-custom-keys.png"))));

    // The update is announced after the Custom Keys picture has been saved, and the notice is
    // installed on the second shell alone, which keeps the card out of the first picture.
    updates.start(QStringLiteral("com.murnavel.app"), [](AppUpdater&) { return std::make_unique<IdleDriver>(); });
    updates.updateAvailable(QStringLiteral("1.4.0"));
    HubShellView card(session, table);
    SettingsHubPages::installUpdateNotice(card);
    card.setFixedSize(1200, 800);
    ASSERT_TRUE(save(card, QDir(folder).filePath(QStringLiteral("hub-update-card.png"))));
}

} // namespace
