/*
 * Opens and closes the emoji picker on notifications and types the chosen emoji into the user's
 * application. The picker's view and window are made at the first toggle and kept, and the
 * window's reports of being shown or hidden go on to the chrome session. A chosen emoji is queued
 * first, then typed at once or, when the picker itself has the focus, after a short wait for the
 * application to come back to the front.
 */
#include "app/keyboardemojipicker.h"

#include "app/accessibilitydisplay.h"
#include "app/controllerchromesession.h"
#include "app/emojipickerwindowcontroller.h"
#include "keyboard/chrome/emojipickerview.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "platform/workspace.h"

#include <QWidget>

KeyboardEmojiPicker::KeyboardEmojiPicker(MurnavelController& controller, ControllerChromeSession& session,
                                         AccessibilityDisplay& display, QWidget* keyboardWindow, QObject* parent)
    : QObject(parent), m_controller(controller), m_session(session), m_display(display), m_keyboardWindow(keyboardWindow)
{
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name, const QVariantMap&) {
                if (name == MurnavelNotification::toggleEmojiPicker())
                    toggle();
                else if (name == MurnavelNotification::closeEmojiPicker())
                    close();
            });
}

KeyboardEmojiPicker::~KeyboardEmojiPicker()
{
    // Cuts the shown-state reports first, so that none reaches this object while its members are
    // being destroyed.
    if (m_window)
        m_window->disconnect(this);
}

void KeyboardEmojiPicker::create()
{
    m_view = new EmojiPickerView(m_controller.preferences());
    m_view->setInsertEmojiHandler([this](const QString& emoji) { insertEmoji(emoji); });
    m_view->setReduceMotion(m_display.reduceMotion());
    connect(&m_display, &AccessibilityDisplay::reduceMotionChanged, m_view, &EmojiPickerView::setReduceMotion);

    m_window = std::make_unique<EmojiPickerWindowController>(m_view);
    EmojiPickerWindowController* window = m_window.get();
    connect(window, &EmojiPickerWindowController::showEmojiPickerChanged, this,
            [this](bool shown) { m_session.setEmojiPickerShown(shown); });
    // Typing a search needs the keyboard focus; choosing an emoji hands it back, so the next
    // emoji and the user's typing go to their application again.
    connect(m_view, &EmojiPickerView::searchFieldActivated, window, &EmojiPickerWindowController::acceptFocusForTyping);
    connect(m_view, &EmojiPickerView::emojiChosen, window, &EmojiPickerWindowController::releaseFocus);
}

bool KeyboardEmojiPicker::isShown() const
{
    return m_window && m_window->window()->isVisible();
}

void KeyboardEmojiPicker::toggle()
{
    if (!m_window)
        create();
    if (isShown()) {
        m_window->closePicker();
        return;
    }
    m_window->show(m_keyboardWindow.data());
}

void KeyboardEmojiPicker::close()
{
    // Without a first toggle there is no window to close; one already hidden reports false once
    // more.
    if (m_window)
        m_window->closePicker();
}

void KeyboardEmojiPicker::insertEmoji(const QString& emoji)
{
    // Emoji chosen during a wait join the queue and go out with it in order, without extending the
    // deadline.
    m_pendingEmoji.append(emoji);
    if (m_focusWait && m_focusWait->isActive())
        return;
    QWidget* picker = m_window ? m_window->window() : nullptr;
    const auto pid = m_controller.lastActivatedNonHostAppPID();
    // With the focus elsewhere, or no application known to return to, there is nothing to wait
    // for.
    if (!picker || !picker->isActiveWindow() || !pid) {
        typePendingEmoji();
        return;
    }
    // After a search the picker holds the keyboard focus and the emoji would land in its search
    // field: give the focus back to the application being typed into, and type once it has it.
    m_window->releaseFocus();
    if (!m_controller.target().activateProcess(*pid)) {
        typePendingEmoji();
        return;
    }
    if (const auto front = platform::service<Workspace>().frontmostApplication(); front && front->processID == *pid) {
        typePendingEmoji();
        return;
    }
    Clock& clock = platform::service<Clock>();
    m_focusWaitPID = *pid;
    // The limit keeps emoji from being held back for good. For a wait begun at 1000 ms, the front
    // application is checked about every 20 ms, and from 1500 ms on the queue is typed whichever
    // application is in front.
    m_focusWaitDeadline = clock.monotonic() + std::chrono::milliseconds(500);
    // The timer is made once and reused; its handler reads the process and deadline from the
    // members, so both are set anew before each start.
    if (!m_focusWait) {
        m_focusWait = clock.createTimer(this);
        connect(m_focusWait.get(), &Timer::timeout, this, [this] {
            const auto front = platform::service<Workspace>().frontmostApplication();
            if ((front && front->processID == m_focusWaitPID)
                || platform::service<Clock>().monotonic() >= m_focusWaitDeadline) {
                // The timer repeats, and insertEmoji() takes an active one for a wait in progress,
                // so it must stop here.
                m_focusWait->stop();
                typePendingEmoji();
            }
        });
    }
    m_focusWait->setSingleShot(false);
    m_focusWait->start(std::chrono::milliseconds(20));
}

void KeyboardEmojiPicker::typePendingEmoji()
{
    // Emptied before typing, so an emoji added meanwhile starts a new queue instead of changing
    // the list being walked.
    const QStringList pending = std::exchange(m_pendingEmoji, {});
    for (const QString& emoji : pending)
        m_controller.insertEmoji(emoji);
}
