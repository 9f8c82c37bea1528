#pragma once

#include "panels/custompanel.h"
#include "panels/panelnavigator.h"

#include <QWidget>

#include <optional>

class CustomKeysSession;
class CustomKeysStripView;
class PanelPageButton;
class QLabel;
class QScrollArea;

// What the keyboard window shows in place of its keys while a floating panel or the panel
// list is open: a header with Back (two or more routes), the title and Keyboard, and below it
// the list of listed panels or the keys of the panel on top of the route stack. It keeps no
// state of its own and is rebuilt from the coordinator and the collection on every change.
class PanelPageView final : public QWidget
{
    Q_OBJECT
public:
    explicit PanelPageView(CustomKeysSession& session, QWidget* parent = nullptr);

    // "Panels" for the list (or an empty stack); else the panel's name, "Untitled panel" when
    // it is empty or the panel is gone.
    [[nodiscard]] static QString title(const PanelNavigator& navigator, const std::optional<CustomPanel>& current);
    [[nodiscard]] static QString emptyListText();

    void setPanelScale(double scale);
    [[nodiscard]] double panelScale() const { return m_panelScale; }
    // Rebuilds the page from the navigator and the collection.
    void rebuild();

    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] CustomKeysStripView* keys() const { return m_keys; }
    [[nodiscard]] QList<PanelPageButton*> listCells() const { return m_cells; }
    [[nodiscard]] QRect headerRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void layOutList();

    CustomKeysSession& m_session;
    double m_panelScale = 1.0;
    PanelPageButton* m_back = nullptr;
    PanelPageButton* m_keyboard = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    QList<PanelPageButton*> m_cells;
    CustomKeysStripView* m_keys = nullptr;
};
