#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

// One colour of a swatch row: an 18-point circle of the colour (the canvas colour with a
// half-filled circle for the theme's own), outlined in violet when it is the selected one.
// A tap and a completed dwell write the colour.
class InspectorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    InspectorSwatch(const std::optional<QString>& hex, const QString& name, const QString& dwellID,
                    std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& hex() const { return m_hex; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    std::optional<QString> m_hex;
    std::function<void()> m_action;
};
