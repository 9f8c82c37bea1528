#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The emoji picker's floating window, beside the keyboard panel.
//
// The window is created once, titled "Emoji & Symbols", closable, of fixed content size
// 270 × 310, above the keyboard, and is only hidden when closed. It does not take keyboard
// focus when shown or clicked, so the user's application keeps it and chosen emoji are typed
// there; only pressing into its search field lets it take focus (acceptFocusForTyping()), and
// releaseFocus() gives that up again. Its placement is recomputed at each show; it does not
// follow the keyboard. Main thread only.
class EmojiPickerWindowController final : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize contentSize{270, 310};
    // The gap between the keyboard and the picker.
    static constexpr int anchorGap = 10;

    // Hosts `content` (the emoji picker view), which the window takes over.
    explicit EmojiPickerWindowController(QWidget* content, QObject* parent = nullptr);
    ~EmojiPickerWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }

    // Places the window beside `anchor` (the keyboard panel window; centred on the screen when
    // absent or hidden), shows it without activating it and reports showEmojiPickerChanged(true).
    void show(QWidget* anchor);
    // Hides the window and reports showEmojiPickerChanged(false).
    void closePicker();

    // The user pressed into the search field: the window may now take keyboard focus.
    void acceptFocusForTyping();
    // Back to never taking focus (after an emoji was chosen).
    void releaseFocus();

    // Top-left of a window of `frameSize` beside a keyboard at `anchorFrame`: 10 to its right,
    // centred on it vertically, kept within `visibleFrame` when there is one (pinned to its right
    // edge, over the keyboard, rather than moved to the keyboard's left; its top edge wins when
    // the window is taller than the frame). Screen coordinates, y downwards.
    [[nodiscard]] static QPoint positionBesideKeyboard(const QRect& anchorFrame,
                                                       const std::optional<QRect>& visibleFrame,
                                                       const QSize& frameSize);

Q_SIGNALS:
    // Whether the picker is shown; the typing controller's showEmojiPicker follows it.
    void showEmojiPickerChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBeside(QWidget* anchor);
    [[nodiscard]] QSize frameSize() const;

    QWidget* m_window;
};
