#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

// A round, captioned toolbar button of the panel editor: an icon on a circle with the title
// under it. A toggle (isOn set) fills its circle with the accent colour while on. Its object
// name is its dwell identifier, "panel-editor-" and the title; a dwell fires it as a click
// would, and neither does anything while it is disabled.
class RoundToolbarButton final : public QAbstractButton
{
    Q_OBJECT
public:
    RoundToolbarButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    // Title, symbol and help change together for the slot that swaps Enter and Leave Group.
    void setLook(const QString& title, const QString& symbol, const std::optional<QString>& help = std::nullopt);
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    // Absent for a plain button.
    void setOn(std::optional<bool> on);
    [[nodiscard]] std::optional<bool> isOn() const { return m_on; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    std::optional<bool> m_on;
};
