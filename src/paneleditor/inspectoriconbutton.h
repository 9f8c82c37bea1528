#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// A small square button of the inspector that shows one symbol (or a short text in its place):
// - `cell`: a 32-point cell of the symbol grid, outlined, violet on violetSoft when selected;
// - `step`: a 30-point minus or plus on violetSoft, dimmed while disabled;
// - `plain`: a 28-point symbol without face (the remove buttons).
// A click and a completed dwell run the action, and only while the button is enabled.
class InspectorIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { cell, step, plain };

    InspectorIconButton(Look look, const std::optional<QString>& symbol, const QString& dwellID,
                        const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);

    // Shown when there is no symbol ("None").
    void setFallbackText(const QString& text);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] const std::optional<QString>& symbol() const { return m_symbol; }
    [[nodiscard]] QSize sizeHint() const override;

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    Look m_look;
    std::optional<QString> m_symbol;
    QString m_fallback;
    std::function<void()> m_action;
};
