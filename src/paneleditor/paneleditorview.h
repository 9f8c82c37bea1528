#pragma once

#include "panels/custompanel.h"

#include <QString>
#include <QWidget>

#include <optional>

class AddPanelPopup;
class ColumnResizeHandle;
class PanelCanvasView;
class PanelEditorModel;
class PanelEditorSidebar;
class QLabel;
class RoundToolbarButton;
class UserPreferences;

// The root view of the panel editor: a toolbar (title, status line, round buttons), then the
// panel sidebar, the canvas and the inspector column side by side, with draggable dividers
// whose widths are kept in the defaults. Every button calls the editor model; every state
// shown is read from it.
class PanelEditorView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QStringView sidebarWidthKey = u"panelEditor.sidebarWidth";
    static constexpr QStringView inspectorWidthKey = u"panelEditor.inspectorWidth";
    static constexpr double defaultSidebarWidth = 200;
    static constexpr double defaultInspectorWidth = 350;

    struct Subtitle
    {
        QString text;
        bool isError = false;
        friend bool operator==(const Subtitle&, const Subtitle&) = default;
    };

    PanelEditorView(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent = nullptr);

    // The right-hand column's content (the inspector); the view takes ownership. Shown while
    // the "Inspector" toggle is on.
    void setInspector(QWidget* inspector);
    [[nodiscard]] QWidget* inspectorColumn() const { return m_inspectorColumn; }

    // The store's last save failed: the status line says so until a save succeeds.
    void setSaveFailed(bool failed);

    // The status line: an edit's error first, then a failed save, then the entered group.
    [[nodiscard]] static Subtitle subtitleFor(const std::optional<QString>& errorMessage, bool saveFailed,
                                              const CustomPanel& panel, const std::optional<QUuid>& scope);
    [[nodiscard]] Subtitle subtitle() const;

    [[nodiscard]] static double clampedSidebarWidth(double stored);
    [[nodiscard]] static double clampedInspectorWidth(double stored);

    [[nodiscard]] PanelEditorModel& model() const { return m_model; }
    [[nodiscard]] PanelCanvasView& canvas() const { return *m_canvas; }
    [[nodiscard]] PanelEditorSidebar& sidebar() const { return *m_sidebar; }
    [[nodiscard]] AddPanelPopup& addPanelPopup() const { return *m_addPanel; }
    [[nodiscard]] RoundToolbarButton* toolbarButton(const QString& title) const;
    [[nodiscard]] QList<RoundToolbarButton*> toolbarButtons() const { return m_buttons; }
    [[nodiscard]] ColumnResizeHandle& sidebarHandle() const { return *m_sidebarHandle; }
    [[nodiscard]] ColumnResizeHandle& inspectorHandle() const { return *m_inspectorHandle; }
    [[nodiscard]] bool isInspectorShown() const { return m_showInspector; }

private:
    QWidget* makeToolbar();
    RoundToolbarButton* addButton(QWidget* parent, const QString& title, const QString& symbol);
    void refresh();
    void applyWidths();
    [[nodiscard]] double storedWidth(QStringView key, double fallback) const;

    PanelEditorModel& m_model;
    PanelCanvasView* m_canvas = nullptr;
    PanelEditorSidebar* m_sidebar = nullptr;
    AddPanelPopup* m_addPanel = nullptr;
    QWidget* m_inspectorColumn = nullptr;
    ColumnResizeHandle* m_sidebarHandle = nullptr;
    ColumnResizeHandle* m_inspectorHandle = nullptr;
    QLabel* m_status = nullptr;
    QList<RoundToolbarButton*> m_buttons;
    RoundToolbarButton* m_groupSlot = nullptr;
    bool m_showInspector = true;
    bool m_saveFailed = false;
};
