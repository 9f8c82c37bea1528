#pragma once

#include <QString>
#include <QWidget>

// A view's accessible name, description and tip, set only when they change: each set is a
// change event that screen readers hear (a bus message on the accessibility bus), and the
// keyboard's views are refreshed after every key.
namespace accessibletext {

inline void setName(QWidget& widget, const QString& name)
{
    if (widget.accessibleName() != name)
        widget.setAccessibleName(name);
}

inline void setDescription(QWidget& widget, const QString& description)
{
    if (widget.accessibleDescription() != description)
        widget.setAccessibleDescription(description);
}

inline void setToolTip(QWidget& widget, const QString& tip)
{
    if (widget.toolTip() != tip)
        widget.setToolTip(tip);
}

} // namespace accessibletext
