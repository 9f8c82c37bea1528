#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <optional>

class HubChunkyEffect;
class QFrame;
class QVBoxLayout;

// The "?" button beside a setting's title: pressing it shows the help text in a popup 300
// wide above the button; clicking elsewhere closes it.
class HubHelpButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int popoverTextWidth = 300;
    static constexpr int popoverPadding = 14;

    explicit HubHelpButton(const QString& text, QWidget* parent = nullptr);
    ~HubHelpButton() override;

    [[nodiscard]] QString helpText() const { return m_text; }
    // For help that follows a setting; an open popup closes.
    void setHelpText(const QString& text);
    [[nodiscard]] bool isShowing() const;
    // The popup (created at the first press); none before.
    [[nodiscard]] QFrame* popover() const { return m_popover; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleShowing();

    QString m_text;
    QFrame* m_popover = nullptr;
};

// One setting: the title (and a wrapping description, and a help button, when given) at the
// leading edge, at least 8 of space, then the trailing control the caller built.
class HubSettingRow : public QWidget
{
    Q_OBJECT
public:
    HubSettingRow(const QString& title, const std::optional<QString>& description,
                  const std::optional<QString>& helpText, QWidget* trailing, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_description; }
    [[nodiscard]] HubHelpButton* helpButton() const { return m_help; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    HubHelpButton* m_help = nullptr;
    QWidget* m_trailing = nullptr;
};

// The white raised card that holds setting rows (18 at the sides, nothing between rows).
class HubSettingsGroup : public QWidget
{
    Q_OBJECT
public:
    explicit HubSettingsGroup(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    [[nodiscard]] QVBoxLayout* rowsLayout() const { return m_layout; }

private:
    QVBoxLayout* m_layout = nullptr;
};

// The label above a settings group, as written.
class HubGroupLabel : public QLabel
{
    Q_OBJECT
public:
    explicit HubGroupLabel(const QString& title, QWidget* parent = nullptr);
};

// The on/off switch: a 44 × 26 capsule (pop when on, toggleOffTrack when off) with a white
// knob that slides to the on side. A click anywhere on the track flips it. It draws no label;
// the row around it gives its title, which the caller sets as its accessible name. For
// assistive technologies it is a button whose value reads "On" or "Off" and whose press and
// toggle actions flip it.
class HubToggle : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int trackWidth = 44;
    static constexpr int trackHeight = 26;

    explicit HubToggle(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {trackWidth, trackHeight}; }
    // 0 (knob at the off end) to 1 (on end); follows the value over 0.15 s.
    [[nodiscard]] double knobPosition() const { return m_knob; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateKnob();

    double m_knob = 0;
    class QVariantAnimation* m_animation = nullptr;
};

// Pill buttons: `secondary` (ink text on white, ink shadow) and `primary` (white on ink, pop
// shadow). The shadow sits 2.5 right and down and hides behind the pill while it is pressed;
// the pill itself never moves or changes size.
enum class HubPillKind { secondary, primary };

class HubPillButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr double shadowOffset = 2.5;

    HubPillButton(const QString& text, HubPillKind kind = HubPillKind::secondary, QWidget* parent = nullptr);

    [[nodiscard]] HubPillKind kind() const { return m_kind; }
    [[nodiscard]] HubChunkyEffect* surface() const { return m_surface; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HubPillKind m_kind;
    HubChunkyEffect* m_surface = nullptr;
};

// A button drawn as a raised card around the caller's content: the fill, an ink outline 2.5
// and an ink shadow `depth` right and down that hides while pressed. The whole card answers
// clicks, its content included.
class HubChunkyCardButton : public QAbstractButton
{
    Q_OBJECT
public:
    HubChunkyCardButton(const QColor& fill, double radius, double depth, QWidget* parent = nullptr);

    // The content goes here; its widgets let clicks through to the button.
    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_layout; }
    void addContent(QWidget* widget);
    [[nodiscard]] HubChunkyEffect* surface() const { return m_surface; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    HubChunkyEffect* m_surface = nullptr;
};
