#pragma once

#include "keyboard/predictionrowview.h"

#include <QPointer>
#include <QTextLayout>
#include <QWidget>

#include <functional>

class HoverAnimator;

// One chip of the suggestion row (or the row's placeholder), drawn by itself. A click or a
// dwell accepts it through the session; word chips offer "Don't suggest" in a context menu.
class SuggestionChipView : public QWidget
{
    Q_OBJECT
public:
    // `item` empty makes the inert placeholder chip.
    SuggestionChipView(KeyboardSession& session, PredictionRowView& row, std::optional<SuggestionChipItem> item,
                       int index, QWidget* parent);

    // Shows another item in place (a new row reuses its chips: creating and showing widgets
    // costs far more than the new text). Not for the placeholder.
    // Returns whether the chip's text, and so its width, changed.
    bool assign(SuggestionChipItem item, int index);

    [[nodiscard]] bool isPlaceholder() const { return !m_item.has_value(); }
    [[nodiscard]] const std::optional<SuggestionChipItem>& item() const { return m_item; }
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString dwellIdentifier() const { return m_dwellIdentifier; }
    [[nodiscard]] QString hoverKey() const;
    [[nodiscard]] bool isHovered() const;
    [[nodiscard]] bool isScanHighlighted() const;
    // The chip's background now, part-way through the hover transition.
    [[nodiscard]] QColor fillColour() const;
    // The menu item's title, for word chips.
    [[nodiscard]] QString blockMenuTitle() const;

    // The chip's action (a click or a completed dwell).
    void activate();
    Q_INVOKABLE void dwellFire() { activate(); }
    // The chip's action on what it shows now, to run later: a chip is reused for the next row,
    // so an action queued at a press must not read the chip when it runs. Empty for the
    // placeholder.
    [[nodiscard]] std::function<void()> activation() const;
    void blockFromMenu();

    void setChromeScale(double scale);
    // The row's hovered chip changed: ease into or out of the hover look.
    void syncHover();
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KeyboardSession& m_session;
    PredictionRowView& m_row;
    std::optional<SuggestionChipItem> m_item;
    int m_index;
    QString m_text;
    QString m_dwellIdentifier;
    double m_chromeScale = 1.0;
    bool m_paintedScanHighlight = false;
    // The text laid out once per text and font: measured for the row and drawn from it.
    [[nodiscard]] const QTextLayout& textLayout() const;
    mutable std::shared_ptr<const QTextLayout> m_layout;
    bool m_shownHovered = false;
    HoverAnimator* m_hover = nullptr;
};
