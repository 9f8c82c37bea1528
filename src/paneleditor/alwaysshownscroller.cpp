/*
 * Keeps the vertical bar on by checking its policy after the base class has handled a layout
 * request or show event.
 */
#include "paneleditor/alwaysshownscroller.h"

#include <QEvent>

AlwaysShownScroller::AlwaysShownScroller(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyRule();
}

bool AlwaysShownScroller::event(QEvent* event)
{
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        applyRule();
    return handled;
}

void AlwaysShownScroller::applyRule()
{
    // These events come often, so the setter runs only when the policy differs.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
