/*
 * Builds the application's objects and wires them together. The constructor goes from settings,
 * reader, injector and engine to the controller, then to the sessions and window hosts that work
 * on it, and ends with the focus observer and the update notices. Content hooks that the caller
 * has set are kept, and missing ones get defaults here. Later objects borrow earlier ones by
 * reference or raw pointer, so the order of construction matters, and so does the order in which
 * the destructor lets them go.
 */
#include "app/appdelegate.h"
#include "app/dictationlaunch.h"
#include "account/authsession.h"
#include "account/signincoordinator.h"
#include "accountviews/onboardingprivacyview.h"
#include "accountviews/signinwindowcontroller.h"
#include "app/appicon.h"
#include "app/ownwindowplacement.h"
#include "app/paneleditorlaunch.h"

#include "app/applicationhubpages.h"
#include "app/controllerhubsession.h"
#include "app/controllersettingsservices.h"
#include "app/settingswindowcoordinator.h"
#include "hub/hubshellview.h"
#include "hub/kit/hubtransition.h"
#include "hub/settings/settingshubpages.h"
#include "app/ownwindowscroller.h"
#include "app/reportwindows.h"
#include "app/owntextviewinsertion.h"

#include "app/accessibilitydisplay.h"
#include "app/controllerchromesession.h"
#include "app/controllerkeyboardsession.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "app/portaldisplayoptionssource.h"
#include "ai/rewriteengine.h"
#include "app/settingspanelwindowcontroller.h"
#include "app/settingswindowcontroller.h"
#include "audio/keysoundplayer.h"
#include "audio/systemaudiomuter.h"
#include "platform/audiooutputdevicecontrol.h"
#include "platform/clock.h"
#include "focusedfield/focusedappreader.h"
#include "focusedfield/focusobserver.h"
#include "focusedfield/permissionsmanager.h"
#include "keys/hotkeymanager.h"
#include "keys/keyinjector.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "prediction/predictionengine.h"
#include "settings/appupdater.h"
#include "settings/clipboardhistory.h"
#include "settings/userpreferences.h"
#include "typing/desktoptypingtarget.h"
#include "typing/controllerdictationinsert.h"
#include "typing/desktoptypingtargetwriter.h"
#include "panels/floatingpanelscoordinator.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"
#include "typing/predictionengineservice.h"
#include "typing/spellingautocorrectrules.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMenu>
#include <QSystemTrayIcon>

const QStringList& AppDelegate::knownActions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList actions{togglePanelAction.toString(), settingsAction.toString(), quitAction.toString()};
    return actions;
}

// The engine is built from *m_preferences, so the class must declare m_preferences before
// m_engine: members are initialised in the order of declaration, not of this list.
AppDelegate::AppDelegate(ShellHooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    // One settings object for the engine, the controller and the shell: a change made through
    // the controller reaches the engine at once.
    , m_preferences(std::make_shared<UserPreferences>())
    , m_reader(std::make_unique<FocusedAppReader>())
    , m_injector(std::make_unique<KeyInjector>())
    , m_engine(std::make_unique<PredictionEngine>(*m_preferences))
{
    // QCoreApplication::exit only tells the event loop to return; code after this call still runs.
    exitEventLoop = [](int code) { QCoreApplication::exit(code); };

    MurnavelController::Services services;
    // XTest needs no accessibility grant: keys type even where the accessibility bus is off.
    services.target = std::make_shared<DesktopTypingTarget>(*m_reader, *m_injector,
                                                            DesktopTypingTarget::KeyPosting::withoutGrant);
    services.predictions = std::make_shared<PredictionEngineService>(*m_engine);
    // Borrowed: the reader must outlive the controller. It does, because the destructor resets the
    // controller in its body and leaves the reader to be destroyed with the remaining members.
    services.reader = m_reader.get();
    services.playKeySound = [](double volume) { KeySoundPlayer::shared().play(volume); };
    services.preferences = m_preferences;
    // `services` is moved from here, so whatever the controller needs from it must be set above.
    m_controller = std::make_unique<MurnavelController>(std::move(services));
    m_controller->setRewriteEngine(std::make_shared<RewriteEngine>());
    installCustomKeyScrolling(*m_controller);
    // This writer works on the same reader and injector as the typing target above.
    m_controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*m_reader, *m_injector),
                                    std::make_shared<SpellingAutocorrectRules>(), nullptr, nullptr});

    m_permissions = std::make_unique<PermissionsManager>();
    // Typing paths re-check the grant, so the notices follow a permission the user changed.
    m_controller->refreshPermissions = [permissions = m_permissions.get()] { permissions->refresh(); };
    // The grant may be answered after the keyboard is up: read the field as soon as it is.
    connect(m_permissions.get(), &PermissionsManager::accessibilityTrustedChanged, m_controller.get(),
            [controller = m_controller.get()](bool trusted) {
                // Only a new grant triggers a read; losing the grant does nothing here.
                if (trusted)
                    controller->refreshPredictions();
            });
    m_controller->dictationServices().permissions = m_permissions.get();
    installOwnTextViewInsertion(m_controller->dictationServices());
    m_hotkeys = std::make_unique<HotkeyManager>();
    m_updates = std::make_unique<AppUpdater>();
    // Restores output an earlier run left silenced; dictation mutes through it.
    if (platform::isInstalled<AudioOutputDeviceControl>())
        m_audioMuter = std::make_unique<SystemAudioMuter>();
    // The muter is null when no output device control is installed, and is passed on as null.
    DictationLaunch::installSession(*m_controller, m_reader.get(), m_audioMuter.get(), m_hooks);
    m_display = std::make_unique<AccessibilityDisplay>(std::make_unique<PortalDisplayOptionsSource>());
    // The hub's short animations stop while the desktop asks for reduced motion.
    HubTransition::setAnimationsEnabled(!m_display->reduceMotion());
    // The signal reports later changes only, which is why the current value is applied separately
    // just before.
    connect(m_display.get(), &AccessibilityDisplay::reduceMotionChanged, this,
            [](bool reduce) { HubTransition::setAnimationsEnabled(!reduce); });
    m_session = std::make_unique<ControllerKeyboardSession>(*m_controller, *m_permissions, *m_display);
    m_panelHost = std::make_unique<KeyboardPanelHost>(*m_session);
    m_clipboardHistory = std::make_unique<ClipboardHistory>(platform::service<Pasteboard>());
    m_chromeSession = std::make_unique<ControllerChromeSession>(*m_controller, *m_display, *m_clipboardHistory);
    // A function rather than a value: the status item does not exist yet at this point, and a tray
    // can come or go while the application runs.
    m_chromeSession->quitInMenu = [this] { return !trayAvailable(); };
    // After the menu has closed: quitting ends the event loop the menu may still run in.
    m_chromeSession->quit = [self = QPointer<AppDelegate>(this)] {
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->quitApp(); }, Qt::QueuedConnection);
    };
    // Needs the panel, so the panel host has to be built first.
    m_emojiPicker = std::make_unique<KeyboardEmojiPicker>(*m_controller, *m_chromeSession, *m_display,
                                                          m_panelHost->panel());
    // Uses the bindings session that belongs to the chrome session, so it is built after that one
    // and reset before it.
    m_hubSession = std::make_unique<ControllerHubSession>(*m_controller, m_chromeSession->bindingsSession(),
                                                          m_permissions.get(), m_updates.get());
    // Hiding or minimizing the keyboard leaves the floating panels closed behind it.
    if (!m_hooks.closeFloatingPanels)
        m_hooks.closeFloatingPanels = [controller = QPointer<MurnavelController>(m_controller.get())] {
            if (controller)
                controller->floatingPanels().close();
        };
    m_settingsServices = std::make_unique<ControllerSettingsServices>(*m_controller, *m_permissions);
    // "Open Settings" on the Accessibility page does what the keyboard notice's button does.
    m_settingsServices->switchAccessibilityOn = [session = m_session.get()] { return session->switchAccessibilityOn(); };
    // The sessions are looked up when the hook runs, not now; each call builds a new page table
    // and shell.
    if (!m_hooks.makeHubContent)
        m_hooks.makeHubContent = [self = QPointer<AppDelegate>(this)]() -> QWidget* {
            // The hook can outlive the delegate, and then there is nothing to build from.
            if (!self)
                return nullptr;
            HubPageTable pages = applicationHubPages();
            // The settings pages go in before the table is moved into the shell; afterwards
            // `pages` must not be used.
            SettingsHubPages::install(pages, *self->m_settingsServices);
            auto* shell = new HubShellView(*self->m_hubSession, std::move(pages));
            SettingsHubPages::installUpdateNotice(*shell);
            shell->setPrivacyCardFactory([](const HubPrivacyCardArgs& args) { return new OnboardingPrivacyView(args); });
            return shell;
        };
    if (!m_hooks.makeSettingsContent)
        m_hooks.makeSettingsContent = [self = QPointer<AppDelegate>(this)](SettingsWindowCoordinator& coordinator) -> QWidget* {
            if (!self)
                return nullptr;
            // The shell takes requests through a pending value that mirrors the window's.
            auto* pending = new HubPendingValue(&coordinator);
            // Copied by hand first, because the signal carries later changes only and a category
            // requested before the panel was built would be missed.
            pending->set(coordinator.pendingCategory());
            // `pending` is the context object, so the connection ends when it is destroyed.
            QObject::connect(&coordinator, &SettingsWindowCoordinator::pendingCategoryChanged, pending,
                             [pending](const std::optional<QString>& category) { pending->set(category); });
            // Together with the connection above this forms a loop, so at least one of the two
            // setters must stay silent when the value is unchanged.
            QObject::connect(pending, &HubPendingValue::changed, &coordinator,
                             [&coordinator](const std::optional<QString>& category) { coordinator.setPendingCategory(category); });
            return SettingsHubPages::makeSettingsPanel(*self->m_hubSession, *self->m_settingsServices, *pending);
        };
    if (!m_hooks.makeSignInGate)
        m_hooks.makeSignInGate = []() -> std::unique_ptr<SignInGate> {
            // The shared coordinator and session are fetched when a gate is made, not while the
            // delegate is being constructed.
            return std::make_unique<SignInWindowController>(SignInCoordinator::shared(), AuthSession::shared(), AppIcon::icon());
        };
    installPanelEditor(m_hooks, m_controller->preferences());
    m_puckHost = std::make_unique<MinimizedPuckHost>(*m_session, [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->restoreFromPuck();
    });
    // Passes the host's signal on as an application-wide notification, so listeners need no
    // pointer to the host.
    connect(m_puckHost.get(), &MinimizedPuckHost::puckShown, this,
            [] { NotificationCenter::defaultCenter().post(MurnavelNotification::puckShown()); });

    // The destructor resets the panel host before the controller, so the controller can still ask
    // when the panel is gone; the guarded pointer then makes the answer false.
    m_controller->isKeyboardPanelVisible = [panel = QPointer<FloatingPanelWindow>(m_panelHost->panel())] {
        return panel && panel->isVisible();
    };
    // Each observer callback below holds a copy of this guarded pointer and does nothing once the
    // controller is gone.
    const QPointer<MurnavelController> controller(m_controller.get());
    m_focusObserver = std::make_unique<FocusObserver>(
        [controller] {
            if (controller)
                controller->refreshPredictions();
        },
        [controller](qint32 pid) {
            if (controller)
                controller->applicationActivated(pid);
        },
        [controller] {
            if (controller)
                controller->globalMouseDown();
        },
        [controller] {
            if (controller)
                controller->refreshSelectionAvailability();
        });
    installDefaultSeams();
    ReportWindows::install(*this);
    connect(m_updates.get(), &AppUpdater::activationRequested, this, [] {
        // activeWindow() is null when none of the application's windows has the focus; the request
        // is then dropped.
        if (QWidget* window = QApplication::activeWindow())
            window->activateWindow();
    });
    // An update went in at once ("Restart now"): the new version starts as we quit.
    connect(m_updates.get(), &AppUpdater::relaunchRequested, this, [this](const QString& program) { relaunch(program); });
    // The answer to "Check for Updates…" when there is nothing to download, or no answer.
    connect(m_updates.get(), &AppUpdater::checkReported, this, [](const QString& title, const QString& detail) {
        // Plain text: the version and the address come from the feed.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Murnavel"), title, QMessageBox::Ok);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(detail);
        // The informative text sits in a label of its own that setInformativeText creates, so this
        // loop has to follow that call.
        for (QLabel* label : box->findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        box->setObjectName(QStringLiteral("update-check"));
        // The box has no parent and show() returns at once, so closing it is what frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        box->raise();
        box->activateWindow();
    });
}

AppDelegate::~AppDelegate()
{
    // Runs while all members still exist, before anything below is taken down.
    applicationWillTerminate();
    OwnWindowPlacement::uninstall();
    // Cut before the resets, so these connections cannot fire into objects that are half torn
    // down.
    for (const auto& connection : std::as_const(m_observers))
        disconnect(connection);
    // Windows and observers call into the controller: they go first.
    m_statusItem.reset();
    m_statusMenu.reset();
    m_panelEditorWindowController.reset();
    m_settingsPanelWindow.reset();
    m_settingsWindow.reset();
    m_dictationIndicatorHost.reset();
    m_signInWindow.reset();
    m_focusObserver.reset();
    // The picker was given the panel and the chrome session, so it goes before both of their
    // owners.
    m_emojiPicker.reset();
    m_puckHost.reset();
    m_panelHost.reset();
    m_hubSession.reset();
    m_chromeSession.reset();
    // Holds a reference to the controller, and was itself lent to the panel and puck hosts reset
    // above.
    m_session.reset();
    // Reset here rather than left to member destruction, so that the reader, injector and engine
    // it works with are still alive.
    m_controller.reset();
}

UserPreferences& AppDelegate::preferences()
{
    // The same object that the engine and the controller use, so a change made through it reaches
    // both.
    return *m_preferences;
}

bool AppDelegate::trayAvailable() const
{
    // An override decides alone, whether it says true or false; neither the icon nor the desktop
    // is then asked.
    if (m_trayAvailableOverride)
        return *m_trayAvailableOverride;
    // Needs both an icon of our own and a desktop that shows one. The desktop is asked on each
    // call, since its tray can appear or vanish.
    return m_statusItem && QSystemTrayIcon::isSystemTrayAvailable();
}

bool AppDelegate::isAccessibilityWatchRunning() const
{
    // A timer that was never created and one that has stopped both count as not running.
    return m_accessibilityWatchTimer && m_accessibilityWatchTimer->isActive();
}
