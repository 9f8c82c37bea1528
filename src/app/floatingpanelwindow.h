#pragma once

#include <QWidget>

// The window kind of every floating panel of the keyboard: frameless, above other windows,
// on every desktop, and never taking the keyboard focus from the application being typed into.
class FloatingPanelWindow : public QWidget
{
    Q_OBJECT
public:
    // `identifier` is the window's object name ("murnavel.keyboard", "murnavel.puck").
    explicit FloatingPanelWindow(const QString& identifier, QWidget* parent = nullptr);

    // Shows the window without activating it and (re)applies the window manager hints.
    void showWithoutActivating();

    // Content widget filling the window.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyX11Hints();

    QWidget* m_content = nullptr;
};
