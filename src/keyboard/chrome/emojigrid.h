#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class EmojiKeyButton;

// The picker's grid: 8 equal columns 4 points apart, rows 4 apart, 4 points of padding at top
// and bottom, one EmojiKeyButton per emoji.
//
// Built lazily: only the rows inside the scroll area's viewport (and one more on each side)
// have buttons, taken from a pool and given their emoji as the grid scrolls, so that a search
// matching most of the catalog does not create two thousand widgets on one keystroke.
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

    // The buttons now built (the visible rows), in grid order.
    [[nodiscard]] QList<EmojiKeyButton*> buttons() const;
    // The index of the emoji of buttons().first().
    [[nodiscard]] qsizetype firstBuiltIndex() const { return m_firstBuilt; }
    // Where the emoji at `index` goes, in grid coordinates.
    [[nodiscard]] QRect cellRect(qsizetype index) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void emojiSelected(const QString& emoji);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] int rowHeight() const;
    void layoutButtons();

    QStringList m_emojis;
    EmojiPickerLook m_look;
    QList<EmojiKeyButton*> m_pool;
    qsizetype m_firstBuilt = 0;
    qsizetype m_builtCount = 0;
};
