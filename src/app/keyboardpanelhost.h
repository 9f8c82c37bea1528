#pragma once

#include <QObject>
#include <QPointer>

class FloatingPanelWindow;
class KeyboardPanelView;
class KeyboardSession;

// Builds the floating keyboard window around KeyboardPanelView, opens it at the stored size,
// and stores every size the window takes while no custom panel is fitted into it. The window
// is created hidden; the caller shows it (showPanel) and then calls refreshAfterBecomingVisible.
class KeyboardPanelHost : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardPanelHost(KeyboardSession& session, QObject* parent = nullptr);
    ~KeyboardPanelHost() override;

    [[nodiscard]] FloatingPanelWindow* panel() const { return m_panel; }
    [[nodiscard]] KeyboardPanelView* view() const { return m_view; }

    void showPanel();
    void refreshAfterBecomingVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedulePersistPanelSize();

    FloatingPanelWindow* m_panel;
    KeyboardPanelView* m_view;
    QPointer<KeyboardSession> m_session;
};
