#pragma once

#include "panels/gridgeometry.h"

#include <QScrollArea>

class PanelCanvasGrid;
class PanelEditorModel;
class UserPreferences;

// The middle column of the editor: the shown panel on graph paper, scrolling both ways. The
// cell size follows the offered width; the keys under the keyboard are shown beneath a locked
// picture of the keyboard's own keys, with a caption, and an empty panel gets a hint.
class PanelCanvasView final : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr double rowPictureHeight = 22;
    static constexpr double stackSpacing = 10;

    PanelCanvasView(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent = nullptr);

    [[nodiscard]] PanelCanvasGrid& grid() const { return *m_grid; }
    [[nodiscard]] double cell() const;
    [[nodiscard]] GridSize drawnGrid() const;
    // The locked keyboard picture above the strip; empty on a floating panel.
    [[nodiscard]] QRectF keyboardPicture() const;
    [[nodiscard]] QString caption() const;
    [[nodiscard]] QString hint() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    PanelEditorModel& m_model;
    const UserPreferences& m_preferences;
    QWidget* m_surface = nullptr;
    PanelCanvasGrid* m_grid = nullptr;
};
