#include "app/settingswindowcontroller.h"

#include "app/appicon.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(QObject* parent)
    : QObject(parent)
    , m_window(new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint))
{
    m_window->setObjectName(QStringLiteral("murnavel.hub"));
    m_window->setWindowTitle(QStringLiteral("Murnavel"));
    m_window->setAccessibleName(QStringLiteral("Murnavel"));
    m_window->setWindowIcon(AppIcon::icon());
    m_window->setFixedSize(contentWidth, contentHeight);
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
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        m_window->layout()->addWidget(content);
}

void SettingsWindowController::show()
{
    m_window->setFixedSize(contentWidth, contentHeight);
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The client area is centred: the decoration's size is known only once it is shown.
        QRect client(QPoint(), m_window->size());
        client.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(client);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        Q_EMIT closing();
    return QObject::eventFilter(watched, event);
}
