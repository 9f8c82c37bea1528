#pragma once

// The named, showing nodes of another process's accessible tree, the way a screen reader finds
// them: how end-to-end tests and benchmarks find our keys and chips on screen.

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atspi/atspi.h>

#include <functional>

namespace atspinodes {

struct Node
{
    QString name;
    QRect extents; // screen coordinates
};

// Calls `visit` with every named, showing node of the application with process `pid`, depth
// first; the node is only borrowed for the call.
inline void visitNodes(qint32 pid, const std::function<void(AtspiAccessible*, const Node&)>& visit)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) {
        if (depth > 40)
            return;
        GError* error = nullptr;
        gchar* name = atspi_accessible_get_name(node, &error);
        g_clear_error(&error);
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (name && *name && component) {
            if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
                if (rect->width > 0 && rect->height > 0)
                    visit(node, {QString::fromUtf8(name), QRect(rect->x, rect->y, rect->width, rect->height)});
                g_free(rect);
            }
            g_clear_error(&error);
        }
        if (component)
            g_object_unref(component);
        g_free(name);
        const gint count = atspi_accessible_get_child_count(node, &error);
        g_clear_error(&error);
        for (gint i = 0; i < count; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error)) {
                walk(child, depth + 1);
                g_object_unref(child);
            }
            g_clear_error(&error);
        }
    };
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, &error) == guint(pid))
            walk(application, 0);
        g_clear_error(&error);
        g_object_unref(application);
    }
    g_object_unref(desktop);
}

// Every named, showing node of the application with process `pid`, depth first.
inline QList<Node> accessibleNodes(qint32 pid)
{
    QList<Node> nodes;
    visitNodes(pid, [&](AtspiAccessible*, const Node& node) { nodes.append(node); });
    return nodes;
}

// The role names ("push button", "filler") of the nodes named `name`, for messages.
inline QStringList rolesNamed(qint32 pid, const QString& name)
{
    QStringList roles;
    visitNodes(pid, [&](AtspiAccessible* node, const Node& shown) {
        if (shown.name != name)
            return;
        GError* error = nullptr;
        gchar* role = atspi_accessible_get_role_name(node, &error);
        g_clear_error(&error);
        roles << QString::fromUtf8(role ? role : "?");
        g_free(role);
    });
    return roles;
}

// Does the action named `action` of the push button named `name`, as an assistive tool would;
// of several, the lowest on screen (a key lies below a chip of the same name). False when there
// is no such button or it has no such action.
inline bool pressButton(qint32 pid, const QString& name, const QString& action = QStringLiteral("Press"))
{
    AtspiAccessible* button = nullptr;
    int lowest = 0;
    visitNodes(pid, [&](AtspiAccessible* node, const Node& shown) {
        GError* error = nullptr;
        const bool pushButton = atspi_accessible_get_role(node, &error) == ATSPI_ROLE_PUSH_BUTTON;
        g_clear_error(&error);
        if (shown.name != name || !pushButton || (button && shown.extents.y() <= lowest))
            return;
        if (button)
            g_object_unref(button);
        button = ATSPI_ACCESSIBLE(g_object_ref(node));
        lowest = shown.extents.y();
    });
    if (!button)
        return false;
    bool done = false;
    if (AtspiAction* actions = atspi_accessible_get_action_iface(button)) {
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(actions, &error);
        g_clear_error(&error);
        for (gint i = 0; i < count && !done; ++i) {
            gchar* actionName = atspi_action_get_action_name(actions, i, &error);
            g_clear_error(&error);
            if (actionName && action.compare(QString::fromUtf8(actionName), Qt::CaseInsensitive) == 0) {
                done = atspi_action_do_action(actions, i, &error);
                g_clear_error(&error);
            }
            g_free(actionName);
        }
        g_object_unref(actions);
    }
    g_object_unref(button);
    return done;
}

inline QString describe(const QList<Node>& nodes)
{
    QStringList names;
    for (const Node& node : nodes)
        names << node.name;
    return QString::number(nodes.size()) + QStringLiteral(" nodes: ") + names.join(u", ");
}

// The centre of each keyboard key of the application with process `pid`: the nodes named by one
// character, and "space", under the name they show now (letters are capitals at a sentence
// start). A chip may bear a key's name ("I", "A"): a key is the lowest node of its name, as the
// grid lies below the chips.
inline QHash<QString, QPoint> keyCentres(qint32 pid)
{
    QHash<QString, QRect> keys;
    for (const Node& node : accessibleNodes(pid))
        if ((node.name.size() == 1 || node.name == u"space")
            && (!keys.contains(node.name) || node.extents.y() > keys.value(node.name).y()))
            keys.insert(node.name, node.extents);
    QHash<QString, QPoint> centres;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        centres.insert(it.key(), it.value().center());
    return centres;
}

inline bool containsAll(const QHash<QString, QPoint>& keys, const QStringList& names)
{
    for (const QString& name : names)
        if (!keys.contains(name))
            return false;
    return true;
}

} // namespace atspinodes
