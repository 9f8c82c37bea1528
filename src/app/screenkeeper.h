#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QScreen;
class QWidget;

// Keeps our windows (the keyboard, the puck, the emoji picker) wholly on a screen: each is
// fitted when it is shown and again whenever a screen is added, removed or resized, so no key
// is ever out of reach. Windows keep the place they were given as long as it fits.
class ScreenKeeper : public QObject
{
    Q_OBJECT
public:
    // The screens' available areas (without panels and docks), in Qt's screen coordinates.
    using ScreenAreas = std::function<QList<QRect>()>;

    // By default the areas come from QGuiApplication and its screen signals; tests pass their
    // own and call screensChanged() themselves.
    explicit ScreenKeeper(QObject* parent = nullptr);
    explicit ScreenKeeper(ScreenAreas areas, QObject* parent = nullptr);

    // Fits the window now (when visible), at every show, and at every screen change.
    void keep(QWidget* window);
    // The same for every top-level window of the application, present and future (menus,
    // pop-ups and tool tips place themselves).
    void keepEveryWindow();
    // Fits every kept window that is visible.
    void screensChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit(QWidget* window);
    [[nodiscard]] static bool isKeptKind(const QWidget* window);
    void watchScreen(QScreen* screen);

    ScreenAreas m_areas;
    QList<QPointer<QWidget>> m_windows;
    bool m_everyWindow = false;
};
