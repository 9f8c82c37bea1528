#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class EmojiKeyButton;

// The picker's grid: 8 equal columns 4 points apart, rows 4 apart, 4 points of padding at top
// and bottom, one EmojiKeyButton per emoji. Buttons are kept and reused when the list changes,
// so a new search result does not rebuild widgets.
class EmojiGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columns = 8;
    static constexpr int spacing = 4;
    static constexpr int minimumColumnWidth = 10;

    explicit EmojiGrid(QWidget* parent = nullptr);

    void setEmojis(const QStringList& emojis);
    [[nodiscard]] const QStringList& emojis() const { return m_emojis; }
    void setLook(const EmojiPickerLook& look);

    // The buttons now shown, in grid order.
    [[nodiscard]] QList<EmojiKeyButton*> buttons() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void emojiSelected(const QString& emoji);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int rowHeight() const;
    void layoutButtons();

    QStringList m_emojis;
    EmojiPickerLook m_look;
    QList<EmojiKeyButton*> m_pool;
};
