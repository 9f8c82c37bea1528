#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// A white raised card (radius 16, outline 2.5, shadow 5) that takes all the width it is
// offered and its content's natural height, the content at the leading edge inside `padding`.
class HubCard : public QWidget
{
    Q_OBJECT
public:
    explicit HubCard(double padding = 18, QWidget* parent = nullptr);

    // Where the content goes.
    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_layout; }
    void addContent(QWidget* widget);

private:
    QVBoxLayout* m_layout = nullptr;
};

// A titled dashboard panel: a HubCard (padding 18) around the header row (title; the trailing
// text, when given, at the far end) and, 14 below it, `content`.
[[nodiscard]] HubCard* hubPanel(const QString& title, const std::optional<QString>& trailing, QWidget* content,
                                QWidget* parent = nullptr);

// The header row of a titled panel: the title (14, semibold, rounded, ink), a flexible space and
// the optional trailing text (10, monospaced, ink3).
[[nodiscard]] QWidget* hubPanelHeader(const QString& title, const std::optional<QString>& trailing);

// The window background: the canvas colour over its whole frame.
class HubAmbientBackground : public QWidget
{
    Q_OBJECT
public:
    explicit HubAmbientBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A hairline as wide as offered and 1.5 high in borderLight. Widget heights are whole pixels,
// so the widget is 2 high and paints the 1.5 line at its top.
class HubDivider : public QWidget
{
    Q_OBJECT
public:
    static constexpr double lineHeight = 1.5;
    explicit HubDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Large title text: bold, rounded design, solid ink.
class HubGradientText : public QLabel
{
    Q_OBJECT
public:
    HubGradientText(const QString& text, double size, QWidget* parent = nullptr);
};
