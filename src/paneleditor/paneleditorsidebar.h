#pragma once

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>
#include <QUuid>

class PanelEditorModel;
class QVBoxLayout;

// One row of the panel list: the title on an accent pill while selected.
class PanelSidebarRow final : public QAbstractButton
{
    Q_OBJECT
public:
    PanelSidebarRow(const QUuid& panelID, QWidget* parent);

    void setRow(const QString& title, bool selected);
    [[nodiscard]] const QUuid& panelID() const { return m_panelID; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override;

    Q_INVOKABLE void dwellFire() { click(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_panelID;
    bool m_selected = false;
};

// The editor's list of every panel, the keys under the keyboard first; a row shows its panel.
class PanelEditorSidebar final : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelEditorSidebar(PanelEditorModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QList<PanelSidebarRow*> rows() const { return m_rows; }

private:
    void rebuild();

    PanelEditorModel& m_model;
    QVBoxLayout* m_layout = nullptr;
    QList<PanelSidebarRow*> m_rows;
};
