/*
 * Builds the main window once and shows, places and fills it on request. show() brings the same
 * window back after a close, while setContent() swaps the single widget in its layout. The event
 * filter only reports a close, and the quit shortcut only emits a signal, so acting on either is
 * left to whoever is connected.
 */
#include "app/settingswindowcontroller.h"

#include "app/appicon.h"
#include "app/ownwindowplacement.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(QObject* parent)
    : QObject(parent)
    , m_window(new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                        | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                        | Qt::WindowCloseButtonHint))
{
    m_window->setObjectName(QStringLiteral("murnavel.hub"));
    m_window->setWindowTitle(QStringLiteral("Murnavel"));
    m_window->setAccessibleName(QStringLiteral("Murnavel"));
    m_window->setWindowIcon(AppIcon::icon());
    m_window->setMinimumSize(minimumContentSize);
    m_window->resize(contentWidth, contentHeight);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* quit = new QShortcut(QKeySequence::Quit, m_window);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &SettingsWindowController::quitRequested);
    m_window->installEventFilter(this);
}

SettingsWindowController::~SettingsWindowController()
{
    delete m_window;
}

void SettingsWindowController::setContent(QWidget* content)
{
    // Setting the current widget again must stop here, or the delete below would destroy the very
    // widget about to be added.
    if (content == m_content)
        return;
    // Deleting the old widget also takes it out of the layout. The pointer is null if it was
    // destroyed elsewhere, and a null `content` leaves the window empty.
    delete m_content;
    m_content = content;
    if (content)
        m_window->layout()->addWidget(content);
}

void SettingsWindowController::show()
{
    // Back in the middle every time it is shown, moved by the user or not; a size the user
    // chose is kept.
    const QSize wanted = m_shownBefore ? m_window->size() : QSize(contentWidth, contentHeight);
    OwnWindowPlacement::place(m_window, {wanted, minimumContentSize});
    m_shownBefore = true;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // closing() is emitted while the window is still visible. The event is then passed on, so the
    // close goes ahead and hides the window, which lacks the delete-on-close attribute and can be
    // shown again.
    if (watched == m_window && event->type() == QEvent::Close)
        Q_EMIT closing();
    return QObject::eventFilter(watched, event);
}
