#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QAbstractButton>

class QVariantAnimation;

// One emoji of the picker's grid. A click or a completed dwell (activate()) flashes the button
// pressed for 90 ms and emits selected(emoji). It never takes keyboard focus, so the user's
// application keeps it. Object name "emoji-" + emoji, its dwell identifier.
class EmojiKeyButton final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit EmojiKeyButton(QWidget* parent = nullptr);
    ~EmojiKeyButton() override;

    static constexpr int minimumHeight = 27;
    static constexpr double cornerRadius = 7;

    [[nodiscard]] const QString& emoji() const { return m_emoji; }
    void setEmoji(const QString& emoji);
    void setLook(const EmojiPickerLook& look);

    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isFlashPressed() const { return m_pressed; }
    // 0 at rest, 1 fully hovered; animated unless motion is reduced.
    [[nodiscard]] double hoverProgress() const { return m_hoverProgress; }

    // A click or a completed dwell: flash, then select.
    void activate();
    // The dwell controller fires its targets through this.
    Q_INVOKABLE void dwellFire() { activate(); }

    [[nodiscard]] QSize sizeHint() const override;
    // The emoji's font: the widget font at 18 × scale.
    [[nodiscard]] static QFont emojiFont(const QFont& base, double scale);
    // The height of every button: the emoji font's line, at least 27 points.
    [[nodiscard]] static int buttonHeight(const QFont& base, double scale);

Q_SIGNALS:
    void selected(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void setHovering(bool hovering);
    void flashPressed();
    [[nodiscard]] QFont emojiFont() const;

    QString m_emoji;
    EmojiPickerLook m_look;
    bool m_hovering = false;
    bool m_pressed = false;
    double m_hoverProgress = 0;
    QVariantAnimation* m_hoverAnimation = nullptr;
};
