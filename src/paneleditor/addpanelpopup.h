#pragma once

#include "panels/paneltemplate.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class PanelEditorModel;

// A row of the add-panel menu: the template's title, highlighted under the pointer.
class AddPanelRow final : public QAbstractButton
{
    Q_OBJECT
public:
    AddPanelRow(PanelTemplate panelTemplate, QWidget* parent);
    [[nodiscard]] PanelTemplate panelTemplate() const { return m_template; }
    [[nodiscard]] QSize sizeHint() const override;
    Q_INVOKABLE void dwellFire() { click(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PanelTemplate m_template;
    bool m_hovering = false;
};

// The menu that hangs from "Add Panel": one row per template; choosing one closes the menu
// and adds that panel.
class AddPanelPopup final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int popupWidth = 260;

    AddPanelPopup(PanelEditorModel& model, QWidget* parent);

    // Opens under `anchor`, centred on it.
    void popUp(QWidget* anchor);
    [[nodiscard]] QList<AddPanelRow*> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<AddPanelRow*> m_rows;
};
