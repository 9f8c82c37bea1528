#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <chrono>
#include <functional>

class HubSymbolView;
class HubTransition;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

// Small building blocks shared by the hub's content pages.

[[nodiscard]] QLabel* hubPageLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour,
                                   const QString& objectName = {});

// Takes a widget out of its page at once and deletes it once control is back in the event loop.
void discardWidget(QWidget* widget);

// Gives a button its object name and the name assistive technologies read.
void nameControl(QWidget* control, const QString& objectName, const QString& accessibleName);

// A chrome-less button showing a symbol in a fixed frame, optionally on a rounded fill. While
// not revealed it paints nothing but keeps its place (a hover-only control).
class HubIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    HubIconButton(const QString& symbol, double size, const QColor& colour, QSize frame, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, const QColor& colour);
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setBackground(const QColor& fill, double radius);
    void setRevealed(bool revealed);
    [[nodiscard]] bool isRevealed() const { return m_revealed; }
    [[nodiscard]] QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    QColor m_colour;
    QSize m_frame;
    QColor m_fill;
    double m_radius = 0;
    bool m_revealed = true;
};

// A text button on a rounded fill ("Add new", the composers' primary button) or, with a
// transparent fill, a borderless text button ("Cancel").
class HubTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill;
        QColor text;
        double fontSize = 13;
        QFont::Weight weight = QFont::DemiBold;
        double horizontalPadding = 18;
        double verticalPadding = 9;
        double radius = 10;
    };
    // White on ink, 13 semibold, 18 × 9 inside, radius 10.
    [[nodiscard]] static Look headerLook();
    // White on violet, small.
    [[nodiscard]] static Look prominentLook();
    // ink3 text, no fill, small.
    [[nodiscard]] static Look borderlessLook();

    HubTextButton(const QString& text, const Look& look, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A tab of a page's tab bar: the label over a 2-high bar in `accent` when selected.
class HubTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    HubTabButton(const QString& label, const QColor& accent, bool semiboldAlways, QWidget* parent = nullptr);
    void setSelected(bool selected);
    // Selecting and leaving then blend the title's colour and the bar over this time.
    void setSelectionMotion(std::chrono::milliseconds duration, QEasingCurve::Type curve);
    [[nodiscard]] HubTransition* selectionFade() const { return m_fade; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    QColor m_accent;
    bool m_semiboldAlways;
    bool m_selected = false;
    HubTransition* m_fade = nullptr;
};

// The tab bar: tab buttons 22 apart at the leading edge, an optional trailing widget, and a
// full-width 1-high rule in `border` under them. tapped() fires on every click, also on the
// selected tab.
class HubTabBar : public QWidget
{
    Q_OBJECT
public:
    HubTabBar(const QStringList& labels, const QStringList& objectNames, const QColor& accent, bool semiboldAlways,
              QWidget* trailing = nullptr, QWidget* parent = nullptr);
    void setSelected(int index);
    [[nodiscard]] HubTabButton* tab(int index) const { return m_tabs.at(index); }
    void setSelectionMotion(std::chrono::milliseconds duration, QEasingCurve::Type curve);

Q_SIGNALS:
    void tapped(int index);

private:
    QList<HubTabButton*> m_tabs;
};

// A caption: a symbol (11, violet) and a wrapping 11-point ink3 text.
class HubCaptionRow : public QWidget
{
    Q_OBJECT
public:
    HubCaptionRow(const QString& symbol, const QString& text, QWidget* parent = nullptr);
    void setContent(const QString& symbol, const QString& text);
    [[nodiscard]] QLabel* textLabel() const { return m_text; }

private:
    HubSymbolView* m_symbol;
    QLabel* m_text;
};

// The search field of a page: a magnifier, a plain line edit and, while it holds text, a
// clear button, on a raised white surface (radius 10).
class HubSearchField : public QWidget
{
    Q_OBJECT
public:
    HubSearchField(const QString& placeholder, const QString& objectNamePrefix, QWidget* parent = nullptr);
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] QAbstractButton* clearButton() const { return m_clear; }

private:
    QLineEdit* m_edit;
    HubIconButton* m_clear;
};

// A raised white card (radius 16, outline 2.5, shadow 4) holding rows separated by 1-high
// borderLight lines that start `dividerInset` in from the leading edge.
class HubRowsCard : public QWidget
{
    Q_OBJECT
public:
    explicit HubRowsCard(double dividerInset, double radius = 16, QWidget* parent = nullptr);
    // Replaces every row (the old ones are deleted).
    void setRows(const QList<QWidget*>& rows);
    // Adds a row after the last, with a divider between them.
    void addRow(QWidget* row);
    [[nodiscard]] int dividerCount() const;

private:
    QVBoxLayout* m_layout;
    double m_dividerInset;
};

// A list row whose actions show only while the pointer is over it, over a light fill. The
// actions keep their place while hidden, so the text does not reflow under the pointer. The fill
// and the actions fade in and out (ease-in-out, 0.12 s).
class HubHoverRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] QWidget* actions() const { return m_actions; }
    [[nodiscard]] HubTransition* hoverFade();

protected:
    // The row's action strip, holding these widgets, hidden until the pointer comes in.
    [[nodiscard]] QWidget* makeActions(const QList<QWidget*>& widgets);
    void setHoverFill(bool on) { m_fill = on; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);
    void fadeStep(double value);

    QWidget* m_actions = nullptr;
    QGraphicsOpacityEffect* m_actionsFade = nullptr;
    HubTransition* m_fade = nullptr;
    bool m_hovering = false;
    bool m_fill = true;
};

// The composer's frame: violetSoft at 50 % in a radius-10 shape, a 1-high violet outline at
// 30 %, 14 inside.
class HubComposerFrame : public QWidget
{
    Q_OBJECT
public:
    explicit HubComposerFrame(QWidget* parent = nullptr);
    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

// A plain (frameless, transparent) line edit in the given size.
[[nodiscard]] QLineEdit* hubPlainLineEdit(const QString& placeholder, double size, const QString& objectName);

// Sets the line edit's text only when it differs, so the caret stays where it is.
void setTextInPlace(QLineEdit* edit, const QString& text);

// The header row of the Inserts and Dictionary pages: the title (22 bold, rounded, ink), a
// flexible space, the given extra widgets and then "Add new".
struct HubPageHeader
{
    QWidget* row = nullptr;
    HubTextButton* addNew = nullptr;
};
[[nodiscard]] HubPageHeader hubPageHeader(const QString& title, const QList<QWidget*>& before,
                                          const QString& addNewObjectName);

// An empty-state column: symbol (22, ink3), title (13 medium, ink2), hint (11, ink3, centred).
[[nodiscard]] QWidget* hubEmptyState(const QString& symbol, const QString& title, const QString& hint,
                                     const QString& objectName);

// The symbol as a menu icon (16 × 16).
[[nodiscard]] QIcon hubSymbolIcon(const QString& symbol, const QColor& colour);

// A small indeterminate spinner (16 × 16) that turns while it is shown.
class HubSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit HubSpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};
