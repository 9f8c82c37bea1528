#pragma once

#include "settings/dwelltypes.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class DwellController;
class HoverAnimator;
class QHBoxLayout;
class QScrollArea;
class UserPreferences;

// A control of the dwell menus and toolbar: a dwell target ("panel" role) whose completed
// dwell acts as a click. Drawing is left to `paint`.
class DwellControlButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const DwellControlButton&)>;
    DwellControlButton(const QString& dwellID, double cornerRadius, bool circular, Painter paint, QWidget* parent = nullptr);
    Q_INVOKABLE void dwellFire() { click(); }
    // Whether the button takes dwells now (an unarmed scroll-menu exit does not).
    void setDwellArmed(bool armed);
    [[nodiscard]] bool isDwellArmed() const { return m_armed; }
    [[nodiscard]] const QString& dwellID() const { return m_id; }
    // The dwell's progress on this control, drawn as a fill for the dwell menus' controls.
    std::function<double()> progress;
    std::function<QColor()> accent;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    double m_cornerRadius;
    bool m_circular;
    Painter m_paint;
    bool m_armed = true;
};

// The scroll menu, 150 × 104: four arrows lit while the drive scrolls their way, the exit in
// the middle (a dwell target only once the drive has scrolled) and a border that rises with
// any hint.
class DwellScrollMenuView : public QWidget
{
    Q_OBJECT
public:
    DwellScrollMenuView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent = nullptr);
    [[nodiscard]] DwellControlButton* exitTarget() const { return m_exit; }
    // The border's opacity now (0.55 while scrolling, else 0.3).
    [[nodiscard]] double borderOpacity() const;
    void sync();
    // Arrows then light up and dim at once.
    void setReduceMotion(bool reduceMotion);
    enum class Arrow { up, down, left, right };
    // How far an arrow is lit: 0 dim, 1 lit (accent, 1.25 times its size).
    [[nodiscard]] double arrowProgress(Arrow arrow) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DwellController& m_dwell;
    const UserPreferences& m_prefs;
    DwellControlButton* m_exit = nullptr;
    HoverAnimator* m_arrows[4] = {};
    bool m_reduceMotion = false;
};

// The options menu: the seven click types in a two-column grid, 220 wide; a dwell or a click
// on one makes it the click type and performs it where the menu was opened.
class DwellOptionsMenuView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int menuWidth = 220;
    DwellOptionsMenuView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent = nullptr);
    [[nodiscard]] QList<DwellControlButton*> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UserPreferences& m_prefs;
    QList<DwellControlButton*> m_items;
};

// The dwell toolbar of the keyboard panel: the seven click types in a row that scrolls sideways
// when the panel is narrower; the current one is marked.
class DwellToolbarView : public QWidget
{
    Q_OBJECT
public:
    DwellToolbarView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent = nullptr);
    void setScales(double panelScale, double chromeScale);
    [[nodiscard]] QList<DwellControlButton*> buttons() const { return m_buttons; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    const UserPreferences& m_prefs;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<DwellControlButton*> m_buttons;
    double m_panelScale = 1;
    double m_chromeScale = 1;
};
