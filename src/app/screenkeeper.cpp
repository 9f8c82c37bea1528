/*
 * Moves and resizes windows so that they lie within the available screen areas. Windows come in
 * singly through keep() or all together through keepEveryWindow(); screen signals and Show events
 * then both end in fit(), which asks for the areas afresh each time. The event filter sits on each
 * kept window, or on the application once every window is covered.
 */
#include "app/screenkeeper.h"

#include "keyboard/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

// Delegates with an empty area function and fills it in the body. Without a QGuiApplication there
// are no screen signals to connect, so later fits happen only through keep(), Show events or a
// direct screensChanged().
ScreenKeeper::ScreenKeeper(QObject* parent) : ScreenKeeper(ScreenAreas(), parent)
{
    m_areas = ScreenFit::availableAreas;
    auto* app = qGuiApp;
    if (!app)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    // The screen is still listed while this signal runs: look again once it is gone.
    connect(app, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &ScreenKeeper::screensChanged); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenKeeper::screensChanged);
}

ScreenKeeper::ScreenKeeper(ScreenAreas areas, QObject* parent) : QObject(parent), m_areas(std::move(areas)) {}

void ScreenKeeper::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenKeeper::screensChanged);
    connect(screen, &QScreen::geometryChanged, this, &ScreenKeeper::screensChanged);
}

void ScreenKeeper::keep(QWidget* window)
{
    if (!window || m_windows.contains(window))
        return;
    m_windows.append(window);
    window->installEventFilter(this);
    fit(window);
}

void ScreenKeeper::keepEveryWindow()
{
    if (m_everyWindow || !qApp)
        return;
    m_everyWindow = true;
    qApp->installEventFilter(this);
    screensChanged();
}

bool ScreenKeeper::isKeptKind(const QWidget* window)
{
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

void ScreenKeeper::screensChanged()
{
    // A QPointer turns null when its window is destroyed, so dead entries are dropped here before
    // the list is copied.
    m_windows.removeAll(nullptr);
    QList<QWidget*> windows;
    for (const auto& window : std::as_const(m_windows))
        windows.append(window);
    if (m_everyWindow)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (isKeptKind(window) && !windows.contains(window))
                windows.append(window);
    for (QWidget* window : std::as_const(windows))
        fit(window);
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Qt marks a widget visible before it sends Show, so the visibility test in fit() passes here.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (isKeptKind(window) && (m_everyWindow || m_windows.contains(window)))
            fit(window);
    }
    return QObject::eventFilter(watched, event);
}

void ScreenKeeper::fit(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    const QRect frame = window->geometry();
    // geometry(), minimumSize() and setGeometry() all leave out the window manager's frame, so
    // both rectangles compare like for like. An unchanged result skips setGeometry().
    const QRect target = ScreenFit::fitted(frame, m_areas ? m_areas() : QList<QRect>(), window->minimumSize());
    if (target != frame)
        window->setGeometry(target);
}
