#pragma once

#include "dwell/dwellhit.h"

#include <QObject>
#include <QPointF>
#include <QRect>

#include <memory>

class DwellController;
class DwellCornerIndicatorView;
class DwellOptionsMenuView;
class DwellRingView;
class DwellScrollMenuView;
class FloatingPanelWindow;
class QWidget;
class UserPreferences;

// The two floating windows of dwell clicking's overlays, following the controller's overlay
// state: the indicator ("murnavel.dwell.indicator", clicks pass through) carries the progress
// ring at the pointer or the corner triangle; the menu ("murnavel.dwell.menu", one of dwell's
// own surfaces, pressed only where it draws) carries the scroll or options menu at the
// controller's menu rectangle. Both bypass the window manager, and each is cut to its drawing
// when no compositor runs, so nothing shows around it. Changes are applied on the next turn
// of the event loop, once the new state is complete; only the indicator's hiding is at once.
class DwellOverlayHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int cornerSide = 40;

    DwellOverlayHost(DwellController& dwell, const UserPreferences& prefs, QObject* parent = nullptr);
    ~DwellOverlayHost() override;

    // Brings both windows in line with the overlay state now.
    void sync();

    // The origin (y-up) of a square indicator of `size` in that corner of the pointer's screen
    // (its whole frame); a zero frame without screens.
    [[nodiscard]] static QPointF cornerOrigin(DwellCorner corner, double size, QPointF pointer);

    [[nodiscard]] FloatingPanelWindow* indicator() const { return m_indicator.get(); }
    [[nodiscard]] FloatingPanelWindow* menu() const { return m_menu.get(); }
    [[nodiscard]] DwellRingView* ring() const { return m_ring; }
    [[nodiscard]] DwellCornerIndicatorView* cornerView() const { return m_corner; }
    [[nodiscard]] DwellScrollMenuView* scrollMenu() const { return m_scrollMenu; }
    [[nodiscard]] DwellOptionsMenuView* optionsMenu() const { return m_optionsMenu; }

private:
    void scheduleSync();
    void placeMenu();
    void showIndicator(const QRectF& yUpFrame, QWidget* shown);

    DwellController& m_dwell;
    const UserPreferences& m_prefs;
    std::unique_ptr<FloatingPanelWindow> m_indicator;
    std::unique_ptr<FloatingPanelWindow> m_menu;
    DwellRingView* m_ring = nullptr;
    DwellCornerIndicatorView* m_corner = nullptr;
    DwellScrollMenuView* m_scrollMenu = nullptr;
    DwellOptionsMenuView* m_optionsMenu = nullptr;
    int m_indicatorOutline = -2; // the ring (-1) or the corner its outline was made for
    QRect m_menuOutline;         // the drawn menu's rectangle its outline was made for
    bool m_syncPending = false;
};
