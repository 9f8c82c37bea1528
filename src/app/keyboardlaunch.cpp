/*
 * Builds the objects that carry a key press from the on-screen keyboard to another application's
 * field, and swaps that keyboard with its puck. The constructor only wires: input services go into
 * the controller, sessions and windows are built over it, and the focus observer feeds focus and
 * mouse events back into it. start() then asks for the accessibility grant and shows the keyboard.
 * Minimizing is driven by notifications and restoring by the puck's callback, while shutDown()
 * saves pending data before the destructor takes the chain apart.
 */
#include "app/keyboardlaunch.h"

#include "app/accessibilitydisplay.h"
#include "app/controllerchromesession.h"
#include "app/controllerkeyboardsession.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardchrome.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "app/portaldisplayoptionssource.h"
#include "audio/keysoundplayer.h"
#include "history/usageanalyticsstore.h"
#include "panels/custompanelstore.h"
#include "platform/focusedfield/focusedappreader.h"
#include "platform/focusedfield/focusobserver.h"
#include "platform/focusedfield/permissionsmanager.h"
#include "platform/keys/keyinjector.h"
#include "platform/accessibility.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/workspace.h"
#include "prediction/modelfallback.h"
#include "prediction/predictionengine.h"
#include "prediction/systemcandidatesource.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/minimizedpuckview.h"
#include "platform/pasteboard.h"
#include "settings/clipboardhistory.h"
#include "settings/userpreferences.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"
#include "typing/predictionengineservice.h"
#include "typing/spellingautocorrectrules.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QPointer>

KeyboardLaunch::KeyboardLaunch(QObject* parent)
    : QObject(parent)
    , m_reader(std::make_unique<FocusedAppReader>())
    , m_injector(std::make_unique<KeyInjector>())
    , m_enginePreferences(std::make_unique<UserPreferences>())
    , m_engine(std::make_unique<PredictionEngine>(*m_enginePreferences))
{
    MurnavelController::Services services;
    // XTest needs no accessibility grant: keys type even where the accessibility bus is off.
    services.target = std::make_shared<DesktopTypingTarget>(*m_reader, *m_injector,
                                                            DesktopTypingTarget::KeyPosting::withoutGrant);
    services.predictions = std::make_shared<PredictionEngineService>(*m_engine);
    // A bare pointer: m_reader is declared before m_controller and the destructor resets the
    // controller explicitly, so the reader outlives it.
    services.reader = m_reader.get();
    services.playKeySound = [](double volume) { KeySoundPlayer::shared().play(volume); };
    m_controller = std::make_unique<MurnavelController>(std::move(services));
    m_controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*m_reader, *m_injector),
                                    std::make_shared<SpellingAutocorrectRules>(), nullptr, nullptr});

    // The lambda below holds a bare pointer, which stays valid because the destructor resets the
    // controller while m_permissions still exists.
    m_permissions = std::make_unique<PermissionsManager>();
    // Typing paths re-check the grant, so the notices follow a permission the user changed.
    m_controller->refreshPermissions = [permissions = m_permissions.get()] { permissions->refresh(); };
    m_display = std::make_unique<AccessibilityDisplay>(std::make_unique<PortalDisplayOptionsSource>());
    m_session = std::make_unique<ControllerKeyboardSession>(*m_controller, *m_permissions, *m_display);
    m_panelHost = std::make_unique<KeyboardPanelHost>(*m_session);
    m_clipboardHistory = std::make_unique<ClipboardHistory>(platform::service<Pasteboard>());
    m_chromeSession = std::make_unique<ControllerChromeSession>(*m_controller, *m_display, *m_clipboardHistory);
    // The picker is anchored to the panel host's window, so it is built after that host and reset
    // before it.
    m_emojiPicker = std::make_unique<KeyboardEmojiPicker>(*m_controller, *m_chromeSession, *m_display,
                                                          m_panelHost->panel());
    m_puckHost = std::make_unique<MinimizedPuckHost>(*m_session, [this] { restoreFromPuck(); });
    connect(m_puckHost.get(), &MinimizedPuckHost::puckShown, this,
            [] { NotificationCenter::defaultCenter().post(MurnavelNotification::puckShown()); });
    // Every notification posted on the default centre reaches this slot, so the name is the
    // filter. The two that this class posts itself, puckShown and keyboardRestoredFromPuck, fall
    // through it and start no loop.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariantMap&) {
                // With no menu-bar item yet, a hidden keyboard would have no way back: hiding
                // leaves the puck on screen, as minimizing does.
                if (name == MurnavelNotification::minimizePanel() || name == MurnavelNotification::hidePanel())
                    minimizeToPuck();
            });

    // The observer's callbacks go through this guarded pointer, so one that arrives once the
    // controller is gone does nothing.
    const QPointer<MurnavelController> controller(m_controller.get());
    // The panel is deleted before the controller during destruction; the guarded pointer then
    // makes the answer false instead of touching a dead window.
    m_controller->isKeyboardPanelVisible = [panel = QPointer<FloatingPanelWindow>(m_panelHost->panel())] {
        return panel && panel->isVisible();
    };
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
}

// shutDown() comes first because it still works through the controller. The reader, the injector
// and the engine are not reset here: as members declared earlier they go after this body, when the
// controller that uses them is gone.
KeyboardLaunch::~KeyboardLaunch()
{
    shutDown();
    // The observer and the windows call into the controller: they go first.
    m_focusObserver.reset();
    m_emojiPicker.reset();
    m_puckHost.reset();
    m_panelHost.reset();
    m_chromeSession.reset();
    m_session.reset();
    m_controller.reset();
}

void KeyboardLaunch::start()
{
    static const Log log(u"app");
    // Ask for the grant first: on Linux this switches the session's accessibility bus on, so
    // that the applications typed into expose their fields.
    (void)platform::service<Accessibility>().requestTrustWithPrompt();
    // Read after the request, so that the trust check at the end of start() sees the state the
    // request left behind.
    m_permissions->refresh();
    SystemCandidateSource::prewarm();
    // The application in front at launch is the reader's fallback target until another one
    // is activated.
    if (const auto front = platform::service<Workspace>().frontmostApplication();
        front && front->processID != platform::service<Accessibility>().ownProcessID())
        m_reader->lastActivatedNonHostAppPID = front->processID;

    m_clipboardHistory->start();
    installKeyboardChrome(*m_panelHost, *m_chromeSession);

    // The order matters: refreshAfterBecomingVisible() does nothing while the session reports the
    // keyboard as hidden.
    m_panelHost->showPanel();
    m_panelHost->refreshAfterBecomingVisible();
    if (!m_permissions->accessibilityTrusted())
        log.notice(u"accessibility is off for this session: no suggestions from other applications' fields");
}

// The picker closes even when the keyboard is already hidden. A repeated request stops at the
// visibility check, so it neither moves the puck nor announces it again.
void KeyboardLaunch::minimizeToPuck()
{
    m_emojiPicker->close();
    FloatingPanelWindow* panel = m_panelHost->panel();
    if (!panel->isVisible())
        return;
    // Near the keyboard's top-right corner, unless the user put the puck somewhere.
    const QRectF frame = m_panelHost->view()->hostFrame();
    // The frame has y pointing up, so bottom(), the larger y, is the top edge. A frame at (140,
    // 140) sized 900 by 300 has right 1040 and bottom 440, which gives a fallback of (960, 360).
    const QPointF fallback(frame.right() - 80, frame.bottom() - 80);
    const QPointF origin =
        m_controller->preferences().resolvedPuckOrigin(fallback, MinimizedPuckView::screenFrames());
    panel->hide();
    m_puckHost->show(origin);
}

// Undoes minimizeToPuck(): the puck goes away before the panel returns, and the view is told of
// the restore before other listeners hear the notification.
void KeyboardLaunch::restoreFromPuck()
{
    m_puckHost->window()->hide();
    m_panelHost->showPanel();
    // Asks the window itself, through the callback set in the constructor, so predictions are
    // refreshed only if the panel really came up.
    if (m_controller->isKeyboardPanelVisible())
        m_controller->refreshPredictionsNow();
    m_panelHost->view()->keyboardRestoredFromPuck();
    NotificationCenter::defaultCenter().post(MurnavelNotification::keyboardRestoredFromPuck());
}

// Runs once: the owner calls it before the event loop ends, and the destructor's later call
// returns at the flag. The flag is set before the work, so a nested call returns too.
void KeyboardLaunch::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Modifiers and the function layer are released before the saving starts, so no latch outlives
    // the keyboard.
    m_controller->modifiers().clearAll();
    m_controller->setFunctionLayerActive(false);
    m_controller->setAutoShiftSentenceStartDismissed(false);
    m_controller->setAutoShiftSentenceStartConsumed(false);
    m_controller->persistTypingMirrorNow();
    ModelFallback::flushPendingSaves();
    VocabularyStore::shared().persistNow();
    InsertsStore::shared().persistNow();
    CustomPanelStore::flushSharedIfPending();
    UsageAnalyticsStore::shared().saveNow();
}
