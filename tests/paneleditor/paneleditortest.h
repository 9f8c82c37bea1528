#pragma once

#include "panels/custompanelstore.h"
#include "panels/panelsfile.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const GridRect& r, std::ostream* os)
{
    *os << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}

namespace paneleditortest {

inline QUuid panelID() { return QUuid::fromString(u"C0000000-0000-4000-8000-000000000001"_s); }

// The strip and one empty floating panel "Mine", as a repaired collection.
inline PanelCollection startingPanels()
{
    PanelCollection c = PanelCollection::defaultCollection();
    CustomPanel mine;
    mine.id = panelID();
    mine.name = u"Mine"_s;
    c.panels.append(mine);
    return CustomPanelStore::repaired(c);
}

inline QString panelsFile()
{
    return QDir(testplatform::dataPath()).filePath(CustomPanelStore::fileName.toString());
}

// The frames of a panel as the panels file holds them now.
inline QList<GridRect> framesOnDisk(const QUuid& panel)
{
    QFile file(panelsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<PanelCollection> read = PanelsFile::decode(file.readAll());
    QList<GridRect> frames;
    if (read)
        if (const CustomPanel* p = read->panel(panel))
            for (const PanelButton& b : p->buttons)
                frames.append(b.frame);
    return frames;
}

// A mouse event delivered straight to the widget, as the implicit grab of a press would; the
// pointer is at `global` on the screen (the widget may move under it during a drag).
inline void mouseAt(QWidget* widget, QEvent::Type type, QPointF global, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void mouse(QWidget* widget, QEvent::Type type, QPointF local, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouseAt(widget, type, widget->mapToGlobal(local), modifiers);
}

// Press, move in two steps by `delta`, release: a drag as the pointer makes it.
inline void drag(QWidget* widget, QPointF from, QPointF delta)
{
    const QPointF start = widget->mapToGlobal(from);
    mouseAt(widget, QEvent::MouseButtonPress, start);
    mouseAt(widget, QEvent::MouseMove, start + delta / 2);
    mouseAt(widget, QEvent::MouseMove, start + delta);
    mouseAt(widget, QEvent::MouseButtonRelease, start + delta);
}

inline void click(QWidget* widget, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseButtonPress, at, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, at, modifiers);
}

} // namespace paneleditortest
