#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The hub: the application's main window, a fixed 1200 x 800 window titled "Murnavel" whose
// content (the hub shell with its sidebar and pages) is set by the hub subsystem. It is built
// once, kept when closed, and comes back to the centre of its screen each time it is shown.
// Ctrl+Q in it is an ordinary quit request (quitRequested). Main thread only.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 1200;
    static constexpr int contentHeight = 800;

    explicit SettingsWindowController(QObject* parent = nullptr);
    ~SettingsWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    // Puts `content` into the window (the window takes it), replacing the previous content.
    void setContent(QWidget* content);

    // Fixes the size, centres the window on its screen and brings it to the front.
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
};
