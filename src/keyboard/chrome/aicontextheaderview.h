#pragma once

#include "settings/designtokens.h"
#include "settings/themepreset.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ChromeSession;
class ChromeSymbolButton;
class QVariantAnimation;
class WindowDragHandle;
class BusySpinner;

// The header bar of the keyboard panel: close and minimize buttons, a drag area that moves the
// window, a spinner while an AI rewrite runs, and the options button with the keyboard options
// menu; the title "Murnavel" is drawn centred over the row and lets clicks through.
//
// The whole bar is the dwell target "header-move": with the dwell click type Drag and Drop a
// dwell picks the keyboard window up and a second one sets it down. Its outline shows that state
// (armed 0.45, moving 0.9). Everything follows the session's changed().
class AIContextHeaderView final : public QWidget
{
    Q_OBJECT
public:
    explicit AIContextHeaderView(ChromeSession& session, QWidget* parent = nullptr);
    ~AIContextHeaderView() override;

    // The panel sets its content scale here.
    void setPanelScale(double scale);
    [[nodiscard]] double panelScale() const { return m_panelScale; }

    [[nodiscard]] ChromeSymbolButton* closeButton() const { return m_close; }
    [[nodiscard]] ChromeSymbolButton* minimizeButton() const { return m_minimize; }
    [[nodiscard]] ChromeSymbolButton* optionsButton() const { return m_options; }
    [[nodiscard]] WindowDragHandle* dragArea() const { return m_dragArea; }
    [[nodiscard]] bool isSpinnerShown() const;
    // The window the accessor reported, none before it did.
    [[nodiscard]] QWidget* hostWindow() const { return m_hostWindow; }
    // The outline's opacity: 0.9 while the panel moves, 0.45 while a move is armed, else 0.
    [[nodiscard]] double overlayOpacity() const;
    // The title's point size and the text drawn (elided when even 70 % does not fit).
    [[nodiscard]] double titleFontSize() const { return m_titleSize; }
    [[nodiscard]] QString shownTitle() const { return m_shownTitle; }

    // The header dwell: toggles the dwell controller's panel move with the host window.
    Q_INVOKABLE void dwellFire();
    // Opens the keyboard options menu at the pointer.
    void presentOptionsMenu();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void layoutTitle();

    ChromeSession& m_session;
    double m_panelScale = 1.0;
    ChromeSymbolButton* m_close = nullptr;
    ChromeSymbolButton* m_minimize = nullptr;
    ChromeSymbolButton* m_options = nullptr;
    WindowDragHandle* m_dragArea = nullptr;
    BusySpinner* m_spinner = nullptr;
    QPointer<QWidget> m_hostWindow;
    double m_titleSize = 18.7;
    QString m_shownTitle;
    // What the last refresh laid out and painted.
    struct Look
    {
        DesignTokens::ThemePalette palette;
        double panelScale = 1;
        double fontScale = 1;
        bool luxury = false;
        KeyboardTypeface typeface = KeyboardTypeface::sfPro;
        bool reduceMotion = false;
        bool busy = false;
        bool moving = false;
        bool moveArmed = false;
        int width = 0;   // the title's room
        friend bool operator==(const Look&, const Look&) = default;
    };
    std::optional<Look> m_shownLook;
};
