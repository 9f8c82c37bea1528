#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class InspectorBigButton;
class InspectorSectionTitle;
class PanelEditorModel;
class QLineEdit;

// The selection as a whole: for one selected group its name, box colour, Enter Group and
// Ungroup; for two or more units align, distribute, equalize, Group and Ungroup. The group
// block is built anew for another group; otherwise everything follows the model in place.
class PanelArrangeSection : public QWidget
{
    Q_OBJECT
public:
    explicit PanelArrangeSection(PanelEditorModel& model, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] QWidget* groupBlock() const { return m_groupBlock; }
    [[nodiscard]] QWidget* arrangeBlock() const { return m_arrangeBlock; }
    [[nodiscard]] QLineEdit* groupNameField() const { return m_groupName; }
    [[nodiscard]] const QList<InspectorBigButton*>& colorTiles() const { return m_colorTiles; }
    [[nodiscard]] const QList<InspectorBigButton*>& distributeTiles() const { return m_distributeTiles; }
    [[nodiscard]] InspectorBigButton* ungroupSelectionButton() const { return m_ungroupSelection; }

private:
    void buildGroupBlock(const QUuid& groupID);
    QWidget* buildArrangeBlock();

    PanelEditorModel& m_model;
    QWidget* m_groupBlock = nullptr;
    std::optional<QUuid> m_groupID;
    InspectorSectionTitle* m_groupTitle = nullptr;
    QLineEdit* m_groupName = nullptr;
    QList<InspectorBigButton*> m_colorTiles;
    QList<std::optional<QString>> m_colorHexes;
    QWidget* m_arrangeBlock = nullptr;
    QList<InspectorBigButton*> m_distributeTiles;
    InspectorBigButton* m_ungroupSelection = nullptr;
};
