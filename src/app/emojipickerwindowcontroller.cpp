#include "app/emojipickerwindowcontroller.h"

#include "app/ownwindowplacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

EmojiPickerWindowController::EmojiPickerWindowController(QWidget* content, QObject* parent)
    : QObject(parent), m_window(new QWidget(nullptr))
{
    // A tool window above the keyboard (both stay on top; the picker is raised after the
    // keyboard, so it stands one step higher). It refuses focus so that clicking an emoji leaves
    // the keyboard focus with the application the emoji is typed into; the search field asks
    // for focus when pressed.
    m_window->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window identifier the dwell controller knows as one of its own surfaces.
    m_window->setObjectName(QStringLiteral("murnavel.emoji"));
    m_window->setWindowTitle(QStringLiteral("Emoji & Symbols"));
    m_window->setFixedSize(contentSize);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    m_window->installEventFilter(this);
}

EmojiPickerWindowController::~EmojiPickerWindowController()
{
    delete m_window;
}

QPoint EmojiPickerWindowController::positionBesideKeyboard(const QRect& anchorFrame,
                                                           const std::optional<QRect>& visibleFrame,
                                                           const QSize& frameSize)
{
    const int w = frameSize.width();
    const int h = frameSize.height();
    int x = anchorFrame.x() + anchorFrame.width() + anchorGap;
    int y = anchorFrame.y() + (anchorFrame.height() - h) / 2;
    if (visibleFrame) {
        const QRect& v = *visibleFrame;
        const int right = v.x() + v.width();
        const int bottom = v.y() + v.height();
        if (x + w > right)
            x = std::max(v.x(), right - w);
        y = std::min(y, bottom - h);
        // Last, so that the title bar stays reachable when the window is taller than the screen.
        y = std::max(y, v.y());
    }
    return {x, y};
}

QSize EmojiPickerWindowController::frameSize() const
{
    m_window->winId(); // the frame margins are known once the platform window exists
    const QMargins margins = m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
    return contentSize.grownBy(margins);
}

void EmojiPickerWindowController::placeBeside(QWidget* anchor)
{
    const QSize size = frameSize();
    if (!anchor || !anchor->isVisible()) {
        const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen)
            m_window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    std::optional<QRect> visible;
    if (const QScreen* screen = anchor->screen())
        visible = screen->availableGeometry();
    // Beside the keyboard; where the keyboard would cover that place, the nearest free one (the
    // keyboard stays where the user put it for a picker).
    const QPoint beside = positionBesideKeyboard(anchor->frameGeometry(), visible, size);
    const QPoint centre = beside + QPoint(size.width() / 2, size.height() / 2);
    OwnWindowPlacement::place(m_window, {contentSize, contentSize, centre, false, m_window});
}

void EmojiPickerWindowController::show(QWidget* anchor)
{
    placeBeside(anchor);
    m_window->show();
    m_window->raise();
    Q_EMIT showEmojiPickerChanged(true);
}

void EmojiPickerWindowController::closePicker()
{
    m_window->hide();
    releaseFocus();
    Q_EMIT showEmojiPickerChanged(false);
}

void EmojiPickerWindowController::acceptFocusForTyping()
{
    if (QWindow* handle = m_window->windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    m_window->activateWindow();
}

void EmojiPickerWindowController::releaseFocus()
{
    if (QWindow* handle = m_window->windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

bool EmojiPickerWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The title bar's close button: the window is hidden, not destroyed, and shows again as it was.
    if (watched == m_window && event->type() == QEvent::Close) {
        releaseFocus();
        Q_EMIT showEmojiPickerChanged(false);
    }
    return QObject::eventFilter(watched, event);
}
