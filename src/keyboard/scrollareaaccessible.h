#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Scroll areas as assistive tools see them, with every child looked up within bounds. Qt 6.4's
// own interface for them reads its child list by index unchecked, and that list grows and
// shrinks as a scroll bar shows or hides (the AI chip row's does as its chips change): a tool
// walking the tree asks for a child by an index it counted a moment before, and the process
// crashed. This one lists the area's child widgets like any other widget.
namespace ScrollAreaAccessible {

// Installs the factory once for the process; later calls do nothing. Needs the QApplication.
void install();

// The factory itself: an interface for a QScrollArea or QAbstractScrollArea, else none.
[[nodiscard]] QAccessibleInterface* create(const QString& className, QObject* object);

} // namespace ScrollAreaAccessible
