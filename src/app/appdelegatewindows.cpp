// The openers of the hub, the settings panel, the panel editor and the emoji picker.

#include "app/appdelegate.h"

#include "app/emojipickerwindowcontroller.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "app/ownwindowplacement.h"
#include "app/settingspanelwindowcontroller.h"
#include "app/settingswindowcontroller.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/windowstack.h"
#include "typing/murnavelnotifications.h"

#include <QShortcut>
#include <QWidget>

namespace {
// Opens and raises the application's own windows, largely in answer to posted notifications, and
// tells the window placement where the floating panels are. Windows are built on first use and
// kept, except the panel editor, which is dropped by a queued call after it closes. Their content
// comes from hooks. The settings panel is shown relative to the hub, so opening it makes sure the
// hub exists first, and the editor gets delayed checks that raise it again if another window is in
// front.
const Log editorLog(u"panelEditor");
}

void AppDelegate::observeNotifications()
{
    // One connection serves all the names handled here, and a name without a branch is ignored.
    // With the delegate as context object, the connection ends when the delegate is destroyed.
    m_observers.append(connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
                               [this](const QString& name, const QVariantMap& userInfo) {
        namespace N = MurnavelNotification;
        if (name == N::hidePanel()) {
            hidePanel();
        } else if (name == N::minimizePanel()) {
            minimizeToPuck();
        } else if (name == N::openSettings()) {
            openSettings();
        } else if (name == N::openSettingsWindow()) {
            openSettingsPanelWindow(N::stringValue(userInfo, N::categoryKey));
        } else if (name == N::openBugReport()) {
            if (m_hooks.openBugReport)
                m_hooks.openBugReport(N::stringValue(userInfo, N::frontmostBundleIDKey),
                                      N::stringValue(userInfo, N::kindKey) == u"feature" ? QStringLiteral("feature")
                                                                                          : QStringLiteral("bug"));
        } else if (name == N::openFeedback()) {
            if (m_hooks.openFeedback)
                m_hooks.openFeedback();
        } else if (name == N::openPanelEditor()) {
            openPanelEditor();
        }
        // The emoji picker answers its own toggle and close requests (KeyboardEmojiPicker).
    }));
}

void AppDelegate::installOwnWindowPlacement()
{
    // The callbacks look the hosts up when they are called, not when they are installed, so a host
    // created or dropped later is taken into account. They capture the delegate bare, so it has to
    // outlive their use.
    OwnWindowPlacement::Floating floating;
    floating.frames = [this] {
        QList<QRect> frames;
        // A host that does not exist is passed as null and skipped like a hidden window, so the
        // list holds visible frames alone.
        const auto add = [&](const QWidget* window) {
            if (window && window->isVisible())
                frames.append(window->frameGeometry());
        };
        add(m_panelHost ? m_panelHost->panel() : nullptr);
        add(m_puckHost ? m_puckHost->window() : nullptr);
        add(m_emojiPicker && m_emojiPicker->window() ? m_emojiPicker->window()->window() : nullptr);
        return frames;
    };
    floating.keyboardFrame = [this]() -> std::optional<QRect> {
        const QWidget* keyboard = m_panelHost ? m_panelHost->panel() : nullptr;
        if (!keyboard || !keyboard->isVisible())
            return std::nullopt;
        return keyboard->frameGeometry();
    };
    floating.moveKeyboard = [this](const QRect& frame) {
        // Just the top-left corner of the frame is used; the keyboard keeps its size.
        if (m_panelHost)
            m_panelHost->panel()->move(frame.topLeft());
    };
    OwnWindowPlacement::install(std::move(floating));
}

void AppDelegate::openSettings()
{
    // Content and the quit connection are set up once, with the window; later calls reuse both and
    // merely show it.
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindowController>();
        if (m_hooks.makeHubContent)
            m_settingsWindow->setContent(m_hooks.makeHubContent());
        connect(m_settingsWindow.get(), &SettingsWindowController::quitRequested, this,
                [this] { requestTermination(TerminationRequest::ordinary); });
    }
    m_settingsWindow->show();
    // Showing the hub can cover windows that were already open, so the settings panel is brought
    // back above it, and then the editor.
    if (m_settingsPanelWindow && m_settingsPanelWindow->window()->isVisible()) {
        m_settingsPanelWindow->window()->raise();
        m_settingsPanelWindow->window()->activateWindow();
    }
    // The order of the conditions matters: the editor is brought forward even without a
    // WindowStack, and only the delayed checks depend on one being installed.
    if (m_panelEditorWindowController && m_panelEditorWindowController->bringToFrontIfShowing()
        && platform::isInstalled<WindowStack>())
        keepEditorInFront(m_panelEditorWindowController->window(), platform::service<WindowStack>());
    if (m_hooks.maybeShowFeedbackPrompt)
        m_hooks.maybeShowFeedbackPrompt();
    Q_EMIT hubOpened();
}

void AppDelegate::openSettingsPanelWindow(const std::optional<QString>& category)
{
    // Either branch leaves a hub window for the settings panel to refer to and announces it once.
    // The first also goes through openSettings' extras, such as the feedback prompt; the second
    // does not.
    if (!m_settingsWindow) {
        openSettings();
    } else {
        m_settingsWindow->show();
        Q_EMIT hubOpened();
    }
    if (!m_settingsPanelWindow) {
        m_settingsPanelWindow = std::make_unique<SettingsPanelWindowController>(m_hooks.makeSettingsContent);
        // Ctrl+Q over the panel is the same ordinary request as over the hub.
        auto* quit = new QShortcut(QKeySequence::Quit, m_settingsPanelWindow->window());
        connect(quit, &QShortcut::activated, this, [this] { requestTermination(TerminationRequest::ordinary); });
    }
    m_settingsPanelWindow->show(category, m_settingsWindow->window());
}

void AppDelegate::openPanelEditor()
{
    if (!m_hooks.makePanelEditor) {
        editorLog.notice(u"no panel editor in this build");
        return;
    }
    if (!m_panelEditorWindowController) {
        m_panelEditorWindowController = m_hooks.makePanelEditor();
        // The factory may return nothing; no window is shown then, and the next request tries
        // again.
        if (!m_panelEditorWindowController)
            return;
        // Dropped after its window closed, outside the editor's own call.
        m_panelEditorWindowController->onClose = [self = QPointer<AppDelegate>(this)] {
            if (!self)
                return;
            // The delegate is checked again inside the queued call, because it can be destroyed
            // between the closing and the next turn of the event loop.
            QMetaObject::invokeMethod(
                self.data(), [self] { if (self) self->m_panelEditorWindowController.reset(); }, Qt::QueuedConnection);
        };
    }
    m_panelEditorWindowController->showWindow();
    if (QWidget* window = m_panelEditorWindowController->window()) {
        window->raise();
        window->activateWindow();
        if (platform::isInstalled<WindowStack>())
            keepEditorInFront(window, platform::service<WindowStack>());
    }
}

// Checks twice, 250 ms and 800 ms after the call, whether the editor is still the front window.
// The stack is captured by reference, so it must live until both checks have run.
void AppDelegate::keepEditorInFront(QWidget* window, WindowStack& stack)
{
    if (!window)
        return;
    auto& clock = platform::service<Clock>();
    for (const std::chrono::milliseconds delay : {std::chrono::milliseconds(250), std::chrono::milliseconds(800)}) {
        // Taken out of its smart pointer because the timer has to outlast this call; it deletes
        // itself when it fires.
        Timer* timer = clock.createTimer(window).release();
        timer->setSingleShot(true);
        QObject::connect(timer, &Timer::timeout, window, [window = QPointer<QWidget>(window), timer, &stack, delay] {
            timer->deleteLater();
            if (!window || !window->isVisible() || window->isMinimized())
                return;
            const QList<quint64> order = stack.normalWindowsFrontToBack();
            // An empty list says nothing about the order, so nothing is done. With another window
            // first and the editor second the editor is raised; with the editor first it is left
            // alone.
            if (order.isEmpty() || order.first() == quint64(window->winId()))
                return;
            editorLog.notice(u"editor was behind another window after %1s; re-raising", {pub(delay.count() / 1000.0)});
            window->raise();
            window->activateWindow();
        });
        timer->start(delay);
    }
}

void AppDelegate::toggleEmojiPicker()
{
    m_emojiPicker->toggle();
}
