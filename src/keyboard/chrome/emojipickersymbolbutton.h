#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QAbstractButton>

// The picker's small drawn buttons: the chevrons that step the tab strip and the search
// field's clear button. They never take keyboard focus. Object name "chrome-" + the accessible
// name.
class EmojiPickerSymbolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Symbol { chevronLeft, chevronRight, clear };

    EmojiPickerSymbolButton(Symbol symbol, const QString& accessibleName, QWidget* parent = nullptr);

    void setLook(const EmojiPickerLook& look);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    EmojiPickerLook m_look;
};
