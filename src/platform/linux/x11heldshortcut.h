#pragma once

#include <QObject>
#include <QTimer>

// Whether the chord of a global shortcut that has just fired is still held down.
//
// The shortcut's key grab gives the whole keyboard to the grabbing connection until the key
// comes up, and the chord's modifiers stay down until the user lets go of them: a key posted
// meanwhile (a scan selection typing a letter) would be swallowed by the grab, or arrive as
// Control+Alt+letter, which a GTK field takes as a shortcut. The global key monitor marks the
// chord held from its press until its key and modifiers are up; the XTest poster holds its
// events back until then.
class X11HeldShortcut : public QObject
{
    Q_OBJECT
public:
    // A release that never arrives (a lost event) must not hold typing back for good.
    static constexpr int longestHoldMs = 3000;

    // The one the global key monitor and the poster share (main thread).
    static X11HeldShortcut& shared();

    void hold();
    void letGo();
    [[nodiscard]] bool isHeld() const { return m_held; }

Q_SIGNALS:
    void released();

private:
    X11HeldShortcut();

    bool m_held = false;
    QTimer m_failsafe;
};
