#pragma once

#include "paneleditor/pointerdrag.h"
#include "panels/panelbutton.h"
#include "settings/designtokens.h"

#include <QAbstractButton>
#include <QPointF>

#include <optional>

class PanelEditorModel;
class UserPreferences;

// One key on the editor canvas, drawn with the keyboard's own face. A click selects its unit
// (Shift extends), a double click enters its group, a drag of 3 points or more moves every
// selected key live and commits one nudge by whole cells when released. Its object name is
// its dwell identifier "panel-editor-key-<UUID>"; a dwell selects it. For assistive tools it
// is a button, checked while selected, whose press selects it.
class CanvasKey final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr double dragThreshold = 3;
    static constexpr double inset = 1.5;   // neighbouring keys show a 3-point gap

    CanvasKey(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent);

    // The key, the cell size and the palette; places the widget on the grid (plus the drag
    // offset while its key is selected).
    void setButton(const PanelButton& button, double cell, const DesignTokens::ThemePalette& theme, bool faded);
    [[nodiscard]] const PanelButton& button() const { return m_button; }
    // The face, in the canvas grid's coordinates.
    [[nodiscard]] QRectF faceRect() const;
    [[nodiscard]] bool isFaded() const { return m_faded; }
    // Name, else symbol, else "Untitled key".
    [[nodiscard]] static QString accessibilityName(const PanelButtonStyle& style);

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool isSelected() const;

    PanelEditorModel& m_model;
    const UserPreferences& m_preferences;
    PanelButton m_button;
    DesignTokens::ThemePalette m_theme;
    double m_cell = 10;
    bool m_faded = false;
    QRectF m_face;
    PointerDrag m_drag{dragThreshold};
};
