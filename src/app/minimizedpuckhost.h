#pragma once

#include <QObject>
#include <QPointF>

#include <functional>

class FloatingPanelWindow;
class KeyboardSession;
class MinimizedPuckView;

// Builds the puck's floating window around MinimizedPuckView. show(near:) places the puck
// (kept on screen), shows it without activating, records its origin and announces it.
class MinimizedPuckHost : public QObject
{
    Q_OBJECT
public:
    MinimizedPuckHost(KeyboardSession& session, std::function<void()> onRestore, QObject* parent = nullptr);
    ~MinimizedPuckHost() override;

    [[nodiscard]] FloatingPanelWindow* window() const { return m_window; }
    [[nodiscard]] MinimizedPuckView* view() const { return m_view; }

    // `point` is the wanted window origin, bottom-left with y up.
    void show(QPointF point);

Q_SIGNALS:
    // The puck was placed and shown (the application's "murnavel.puckShown").
    void puckShown();

private:
    KeyboardSession& m_session;
    FloatingPanelWindow* m_window;
    MinimizedPuckView* m_view;
};
