#pragma once

#include "panels/custompanel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class CanvasKey;
class PanelEditorModel;
class ResizeHandle;
class SelectionBoxesOverlay;
class UserPreferences;
class QAbstractButton;

// The graph paper of the editor canvas and everything placed on it, in layers: the paper
// (one paint pass), the strip's size outline, the tinted backdrops of coloured groups, the
// frame of the entered group, the keys, the selection boxes and the rubber band. A click on
// the empty paper deselects and leaves the entered group; a drag of 4 points or more selects
// by area (Shift adds).
class PanelCanvasGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double rubberBandThreshold = 4;

    PanelCanvasGrid(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent);

    // Lays out the keys and boxes of the model's shown panel on `drawn` cells of `cell` points.
    void setGrid(GridSize drawn, double cell);
    void refresh();

    [[nodiscard]] double cell() const { return m_cell; }
    [[nodiscard]] GridSize drawnGrid() const { return m_drawn; }
    [[nodiscard]] QList<CanvasKey*> keys() const;
    [[nodiscard]] CanvasKey* key(const QUuid& id) const;
    [[nodiscard]] SelectionBoxesOverlay& overlay() const { return *m_overlay; }
    [[nodiscard]] QList<ResizeHandle*> handles() const;
    // The strip's dashed size outline, in points; none on a floating panel.
    [[nodiscard]] std::optional<QRectF> sizeOutline() const;
    // The entered group's frame, 4 points outside its keys; none at the top level.
    [[nodiscard]] std::optional<QRectF> scopeFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintPaper(QPainter& painter) const;
    void placeKeys();
    void placeTags();
    void placeBoxes();
    [[nodiscard]] QRectF marqueeTo(QPointF point) const;

    PanelEditorModel& m_model;
    const UserPreferences& m_preferences;
    GridSize m_drawn{96, 48};
    double m_cell = 10;
    QHash<QUuid, CanvasKey*> m_keys;
    QList<QPointer<QAbstractButton>> m_tags;
    SelectionBoxesOverlay* m_overlay = nullptr;
    std::array<ResizeHandle*, 8> m_handles{};
    std::optional<QPointF> m_pressPoint;
    bool m_banding = false;
};
