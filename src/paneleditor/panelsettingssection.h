#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class InspectorBigButton;
class PanelEditorModel;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// A floating panel as a whole: its name, whether it is listed among the panels the user can
// open, and the applications that open it by themselves. Built for one panel; the application
// rows are rebuilt when the list changes, the rest follows the model in place.
class PanelSettingsSection : public QWidget
{
    Q_OBJECT
public:
    using AppPicker = std::function<std::optional<QString>(QWidget*)>;

    PanelSettingsSection(PanelEditorModel& model, AppPicker pickApp, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] QLineEdit* nameField() const { return m_name; }
    [[nodiscard]] InspectorBigButton* showInListButton() const { return m_inList; }
    [[nodiscard]] InspectorBigButton* notShownButton() const { return m_notShown; }
    [[nodiscard]] InspectorBigButton* addAppButton() const { return m_addApp; }
    // The shown application rows' names, in order.
    [[nodiscard]] QStringList appRowNames() const;

private:
    void rebuildApps(const QStringList& apps);

    PanelEditorModel& m_model;
    AppPicker m_pickApp;
    QUuid m_panelID;
    QLineEdit* m_name = nullptr;
    InspectorBigButton* m_inList = nullptr;
    InspectorBigButton* m_notShown = nullptr;
    InspectorBigButton* m_addApp = nullptr;
    QVBoxLayout* m_appsLayout = nullptr;
    QList<QWidget*> m_appRows;
    QList<QLabel*> m_appLabels;
    QStringList m_shownApps;
};
