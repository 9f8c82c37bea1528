#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The keyboard's own click targets (keys, suggestion chips, custom keys, floating-panel buttons,
// the puck) are plain widgets that draw themselves, which assistive tools would see as unnamed
// fillers. This factory presents them as push buttons whose "Press" action does what a click
// does, through the same invokable `dwellFire()` a dwell uses. The chrome's chips and header
// buttons are QAbstractButtons, which Qt already presents that way.
namespace PressableAccessible {

// Installs the factory once for the process; later calls do nothing. Needs the QApplication.
void install();

// The factory itself: an interface for one of the keyboard's click targets, else none.
[[nodiscard]] QAccessibleInterface* create(const QString& className, QObject* object);

} // namespace PressableAccessible
