#include "keyboard/scrollareaaccessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>

QAccessibleInterface* ScrollAreaAccessible::create(const QString& className, QObject* object)
{
    // Only the two classes Qt's own factory answers with its scroll-area interface: text
    // editors and item views, scroll areas too, keep theirs, matched by their own class names.
    if (className != u"QScrollArea" && className != u"QAbstractScrollArea")
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    // QAccessibleWidget's child(index) checks the index; Client is the role Qt gives them too.
    return area ? new QAccessibleWidget(area, QAccessible::Client) : nullptr;
}

void ScrollAreaAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&ScrollAreaAccessible::create);
}
