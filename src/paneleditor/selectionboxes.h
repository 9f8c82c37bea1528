#pragma once

#include "paneleditor/canvasgeometry.h"
#include "paneleditor/pointerdrag.h"
#include "panels/panelunit.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

class PanelEditorModel;

// Above the keys: the dashed box around each selected unit with its eight handles, and the
// rubber band. It takes no clicks itself. Only the box of a lone selected key gets handle
// areas (ResizeHandle); the other boxes' handles are drawn and let clicks through.
class SelectionBoxesOverlay final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double handleSide = 7;
    static constexpr double handleArea = 16;

    struct Box
    {
        PanelUnit unit;
        GridRect frame;
    };

    SelectionBoxesOverlay(PanelEditorModel& model, QWidget* parent);

    void setBoxes(const QList<Box>& boxes, double cell);
    void setMarquee(std::optional<QRectF> marquee);
    // The frame under a handle drag of the box of that unit; absent when none is dragged.
    void setLive(const std::optional<GridRect>& live);

    [[nodiscard]] const QList<Box>& boxes() const { return m_boxes; }
    [[nodiscard]] std::optional<QRectF> marquee() const { return m_marquee; }
    // The key a handle drag resizes: the one selected key, when its box is a key's.
    [[nodiscard]] std::optional<QUuid> resizableKey() const;
    // A box's rectangle in points: its live or stored frame, following a key drag.
    [[nodiscard]] QRectF boxRect(const Box& box) const;
    [[nodiscard]] static QPointF handleCentre(const QRectF& box, CanvasGeometry::Anchor anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelEditorModel& m_model;
    QList<Box> m_boxes;
    double m_cell = 10;
    std::optional<QRectF> m_marquee;
    std::optional<GridRect> m_live;
};

// The 16 × 16-point area of one handle of a lone selected key. A drag of 10 points or more
// resizes the box live and commits one frame edit when released.
class ResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double dragThreshold = 10;

    ResizeHandle(PanelEditorModel& model, SelectionBoxesOverlay& overlay, CanvasGeometry::Anchor anchor, QWidget* parent);

    void setTarget(const QUuid& keyID, const GridRect& frame, double cell);
    [[nodiscard]] CanvasGeometry::Anchor anchor() const { return m_anchor; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PanelEditorModel& m_model;
    SelectionBoxesOverlay& m_overlay;
    CanvasGeometry::Anchor m_anchor;
    QUuid m_keyID;
    GridRect m_frame;
    double m_cell = 10;
    PointerDrag m_drag{dragThreshold};
};
