#pragma once

#include "panels/custompanel.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class CustomKeyCapView;
class CustomKeysSession;

// Where a panel's grid cells land in a view of a given size: one pitch per cell, one gap
// between neighbouring keys, so that a key spanning the grid fills the view exactly.
namespace PanelGridLayout {

[[nodiscard]] double columnGap(double panelScale);
[[nodiscard]] double rowGap(double panelScale);
// The view rectangle of a grid rectangle; never smaller than 1 x 1.
[[nodiscard]] QRectF keyRect(const GridRect& frame, QSizeF view, GridSize grid, double panelScale);
// A group's backdrop: its frame mapped, grown by half a gap on every side.
[[nodiscard]] QRectF backdropRect(const GridRect& frame, QSizeF view, GridSize grid, double panelScale);

} // namespace PanelGridLayout

// One custom panel on its grid: the tinted backdrops of its coloured groups and a key cap for
// every key. The strip under the keyboard and every floating panel use it.
class CustomKeysStripView final : public QWidget
{
    Q_OBJECT
public:
    // Without `grid`, the panel's own size is the grid.
    explicit CustomKeysStripView(CustomKeysSession& session, QWidget* parent = nullptr);

    void setPanel(const CustomPanel& panel, std::optional<GridSize> grid = std::nullopt);
    [[nodiscard]] const CustomPanel& panel() const { return m_panel; }
    void setPanelScale(double scale);
    [[nodiscard]] double panelScale() const { return m_panelScale; }

    [[nodiscard]] QList<CustomKeyCapView*> keyCaps() const;
    // The backdrops drawn now, in drawing order, with their tints.
    struct Backdrop
    {
        QUuid groupID;
        QRectF rect;
        QColor tint;
    };
    [[nodiscard]] QList<Backdrop> backdrops() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] GridSize grid() const;
    void placeKeys();

    CustomKeysSession& m_session;
    CustomPanel m_panel;
    std::optional<GridSize> m_grid;
    double m_panelScale = 1.0;
    // In the order of the panel's keys.
    QList<CustomKeyCapView*> m_caps;
};
