#pragma once

#include "keyboard/keyboardpanelview.h"

#include <QWidget>

class CustomKeysSession;
class CustomKeysStripView;
class KeyboardGridView;
class PanelPageView;

// The keyboard window's key area: the key grid with the keys-under-the-keyboard strip below it,
// sharing one row height so the strip's rows line up with the keyboard's, or, while the
// floating-panel route stack is not empty, the floating panel page in place of both.
class KeyboardGridWithStrip final : public QWidget
{
    Q_OBJECT
public:
    // Takes `grid` (the panel's key grid) into the area.
    KeyboardGridWithStrip(CustomKeysSession& session, KeyboardGridView* grid, QWidget* parent = nullptr);

    // Keyboard rows the strip takes for a strip panel of `gridRows` rows: 1, 2 or 3.
    [[nodiscard]] static int stripKeyboardRows(qint64 gridRows);
    // The common row height of `keyboardRows` key rows and `stripRows` strip rows in `height`.
    [[nodiscard]] static double rowHeight(double height, int keyboardRows, int stripRows, double panelScale);

    [[nodiscard]] KeyboardGridView* grid() const { return m_grid; }
    [[nodiscard]] CustomKeysStripView* strip() const { return m_strip; }
    [[nodiscard]] PanelPageView* page() const { return m_page; }
    [[nodiscard]] bool isShowingPage() const;
    // What the keyboard panel's window fit needs to know now.
    [[nodiscard]] PanelFitRequest fitRequest() const;

Q_SIGNALS:
    // The navigator or the collection changed: the window may need to fit again.
    void fitRequested(const PanelFitRequest& request);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    CustomKeysSession& m_session;
    KeyboardGridView* m_grid;
    CustomKeysStripView* m_strip;
    PanelPageView* m_page;
};
