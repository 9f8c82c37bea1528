#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <functional>

// The window kind of every floating panel of the keyboard: frameless, above other windows,
// on every desktop, and never taking the keyboard focus from the application being typed into.
class FloatingPanelWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind {
        // Placed, stacked and framed by the window manager (the keyboard, the puck).
        managed,
        // Bypasses the window manager (override-redirect): the pointer's indicators and dwell's
        // menus come and go under the pointer, need neither focus nor a frame, and a frame
        // would take the clicks meant for what lies below.
        overlay,
    };
    // Where the pointer may press the window (its X input region).
    enum class Input { whole, outline, none };

    // The outline of what the window draws, for a window of the given size (y down).
    using Outline = std::function<QPainterPath(QSize)>;

    // `identifier` is the window's object name and X window role ("murnavel.keyboard", "murnavel.puck").
    explicit FloatingPanelWindow(const QString& identifier, Kind kind = Kind::managed, QWidget* parent = nullptr);

    // Shows the window without activating it and (re)applies the window manager hints.
    void showWithoutActivating();

    // Content widget filling the window.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Without a compositor the window is cut to its outline (X Shape), since nothing would blend
    // its transparent pixels with what lies below; with one it keeps its whole rectangle and
    // draws antialiased. Applied again at every resize and whenever the compositor comes or goes.
    void setOutline(Outline outline);
    void setInput(Input input);
    [[nodiscard]] Input input() const { return m_input; }
    // The outline as a region of the current size (empty without an outline).
    [[nodiscard]] QRegion outlineRegion() const { return m_outlineRegion; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyX11Hints();
    void applyShape();
    void applyInputShape();

    QWidget* m_content = nullptr;
    Kind m_kind;
    Input m_input = Input::whole;
    Outline m_outline;
    QRegion m_outlineRegion;
    bool m_inputShaped = false;
};
