#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QAbstractButton>

// One category tab of the emoji picker: its title on a rounded pill, stronger when selected.
// Object name "chrome-" + title.
class EmojiPickerTab final : public QAbstractButton
{
    Q_OBJECT
public:
    EmojiPickerTab(QString tabID, const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] const QString& tabID() const { return m_tabID; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setLook(const EmojiPickerLook& look);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    QString m_tabID;
    EmojiPickerLook m_look;
    bool m_selected = false;
};
