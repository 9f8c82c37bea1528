/*
 * Shows a HubAlert in a blocking QMessageBox and turns the clicked button back into its index in
 * the alert's list.
 */
#include "hub/kit/alertpresenter.h"

#include <QMessageBox>
#include <QPushButton>

int MessageBoxAlertPresenter::present(QWidget* parent, const HubAlert& alert)
{
    QMessageBox box(parent);
    box.setWindowModality(Qt::WindowModal);
    box.setText(alert.title);
    box.setInformativeText(alert.message);
    if (alert.style == HubAlert::Style::critical)
        box.setIcon(QMessageBox::Critical);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // Destructive is tested first, so it wins when both indices name the same button.
        const QMessageBox::ButtonRole role = i == alert.destructiveButton ? QMessageBox::DestructiveRole
                                             : i == alert.cancelButton    ? QMessageBox::RejectRole
                                                                          : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(alert.buttons.at(i), role);
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
        if (i == alert.cancelButton)
            box.setEscapeButton(button);
    }
    box.exec();
    // Without a choice clickedButton() is null, which is not in the list, so indexOf gives -1.
    return int(buttons.indexOf(box.clickedButton()));
}
