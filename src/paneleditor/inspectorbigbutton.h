#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// A tile of the inspector for a choice that is on or off, or a one-shot command: an optional
// symbol and a title of at most two centred lines on a rounded violet face, filled when on.
// A click and a completed dwell run the same action, and only while the tile is enabled; a
// disabled tile stays a dwell target whose completion does nothing. The tile never turns
// itself on: its owner sets `on` from the model after the action.
class InspectorBigButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int minimumTileHeight = 34;

    InspectorBigButton(const QString& title, const std::optional<QString>& symbol, bool on, bool enabled,
                       const QString& dwellID, std::function<void()> action, QWidget* parent = nullptr);

    void setMinimumTileHeight(int height);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return isChecked(); }
    [[nodiscard]] const std::optional<QString>& symbol() const { return m_symbol; }
    // The title as drawn: its first two lines at the tile's width.
    [[nodiscard]] QStringList shownLines() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The guarded action, as a click runs it.
    void activate();
    Q_INVOKABLE void dwellFire() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    [[nodiscard]] QFont titleFont() const;
    [[nodiscard]] double leadingWidth() const;
    [[nodiscard]] QStringList linesFor(double width) const;

    std::optional<QString> m_symbol;
    int m_minimumHeight = minimumTileHeight;
    std::function<void()> m_action;
};
