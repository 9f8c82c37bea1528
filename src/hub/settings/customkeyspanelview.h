#pragma once

#include "hub/kit/hubcontrols.h"
#include "panels/panelbutton.h"
#include "settings/settingsbindings.h"
#include "settings/designtokens.h"

#include <QPushButton>
#include <QWidget>

class CustomPanelStore;
class HubSession;
class QLabel;
class QVBoxLayout;

// "Open Panel Editor": a click or a completed dwell asks the application for the panel editor.
class CustomKeysEditorButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    Q_INVOKABLE void dwellFire() { click(); }
};

// The Panels-button switch; a completed dwell flips it as a click does.
class CustomKeysPanelsSwitch : public HubToggle
{
    Q_OBJECT
public:
    explicit CustomKeysPanelsSwitch(QWidget* parent = nullptr) : HubToggle(parent) {}
    Q_INVOKABLE void dwellFire() { click(); }
};

// One key of the strip as the keyboard draws it: its fill and label colours (or the theme's),
// its label, 40 high.
class CustomKeyFace : public QWidget
{
    Q_OBJECT
public:
    CustomKeyFace(const PanelButtonStyle& style, const DesignTokens::ThemePalette& palette, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {110, 40}; }
    [[nodiscard]] const PanelButtonStyle& keyStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelButtonStyle m_style;
    DesignTokens::ThemePalette m_palette;
};

// Cells in as many equal columns of at least 110 as the width allows, 8 apart.
class CustomKeyGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumCellWidth = 110;
    static constexpr int cellHeight = 40;
    static constexpr int gap = 8;

    explicit CustomKeyGrid(QWidget* parent = nullptr);
    void setCells(const QList<QWidget*>& cells);
    [[nodiscard]] const QList<QWidget*>& cells() const { return m_cells; }
    [[nodiscard]] static int columns(int width);
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> m_cells;
};

// The Custom Keys page of the hub: what custom keys are, the way to the panel editor, the
// keyboard's Panels button, and the keys under the keyboard as they look there.
class CustomKeysPanelView : public QWidget
{
    Q_OBJECT
public:
    CustomKeysPanelView(HubSession& session, CustomPanelStore& store, QWidget* parent = nullptr);

    [[nodiscard]] CustomKeysEditorButton* editorButton() const { return m_editor; }
    [[nodiscard]] CustomKeysPanelsSwitch* panelsSwitch() const { return m_switch; }
    [[nodiscard]] QLabel* emptyLabel() const { return m_empty; }
    [[nodiscard]] CustomKeyGrid* grid() const { return m_grid; }
    void refresh();

private:
    HubSession& m_session;
    CustomPanelStore& m_store;
    CustomKeysEditorButton* m_editor = nullptr;
    CustomKeysPanelsSwitch* m_switch = nullptr;
    QLabel* m_empty = nullptr;
    CustomKeyGrid* m_grid = nullptr;
    QList<PanelButton> m_shownButtons;
    QStringList m_shownColours;
};
