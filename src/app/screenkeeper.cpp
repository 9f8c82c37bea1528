#include "app/screenkeeper.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

QList<QRect> qtScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

qint64 overlapArea(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 distanceSquared(const QRect& frame, const QRect& screen)
{
    const auto gap = [](int lo1, int hi1, int lo2, int hi2) -> qint64 {
        if (hi1 < lo2)
            return lo2 - hi1;
        if (hi2 < lo1)
            return lo1 - hi2;
        return 0;
    };
    const qint64 dx = gap(frame.left(), frame.right(), screen.left(), screen.right());
    const qint64 dy = gap(frame.top(), frame.bottom(), screen.top(), screen.bottom());
    return dx * dx + dy * dy;
}

} // namespace

ScreenKeeper::ScreenKeeper(QObject* parent) : ScreenKeeper(ScreenAreas(), parent)
{
    m_areas = qtScreenAreas;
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
    const QRect target = fitted(frame, m_areas ? m_areas() : QList<QRect>(), window->minimumSize());
    if (target != frame)
        window->setGeometry(target);
}

QRect ScreenKeeper::fitted(const QRect& frame, const QList<QRect>& screens, QSize minimum)
{
    if (screens.isEmpty())
        return frame;
    // The screen it overlaps most, else the nearest.
    const QRect* best = nullptr;
    qint64 bestOverlap = 0;
    for (const QRect& screen : screens)
        if (const qint64 overlap = overlapArea(frame, screen); overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &screen;
        }
    if (!best) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QRect& screen : screens)
            if (const qint64 d = distanceSquared(frame, screen); d < bestDistance) {
                bestDistance = d;
                best = &screen;
            }
    }
    const QRect& screen = *best;
    // Shrunk to the screen, but never below the window's own minimum unless the screen is
    // smaller still.
    const int width = std::min(frame.width(), std::max(screen.width(), 0));
    const int height = std::min(frame.height(), std::max(screen.height(), 0));
    QSize size(std::max(width, std::min(minimum.width(), screen.width())),
               std::max(height, std::min(minimum.height(), screen.height())));
    const int x = std::clamp(frame.x(), screen.left(), screen.left() + screen.width() - size.width());
    const int y = std::clamp(frame.y(), screen.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}
