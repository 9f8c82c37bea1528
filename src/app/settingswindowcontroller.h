#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// The hub: the application's main window titled "Murnavel" whose content (the hub shell with
// its sidebar and pages) is set by the hub subsystem. It opens at 1200 x 800 where the screen
// allows, can be resized down to 720 x 360 (its pages scroll), and is placed by the rule for
// our windows each time it is shown (OwnWindowPlacement: wholly in the work area, beside the
// keyboard). It is built once and kept when closed. Ctrl+Q in it is an ordinary quit request
// (quitRequested). Main thread only.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 1200;
    static constexpr int contentHeight = 800;
    // Small enough to sit above the keyboard on a 1280 x 720 screen.
    static constexpr QSize minimumContentSize{720, 360};

    explicit SettingsWindowController(QObject* parent = nullptr);
    ~SettingsWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    // Puts `content` into the window (the window takes it), replacing the previous content.
    void setContent(QWidget* content);

    // Places the window (at the size the user last gave it, else 1200 x 800) and brings it to the front.
    void show();

Q_SIGNALS:
    void quitRequested();
    // The user closed the window (it is only hidden).
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    bool m_shownBefore = false;
};
