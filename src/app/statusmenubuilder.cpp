/*
 * Turns a State into a list of plain Item values, and such a list into a QMenu. The wording, the
 * order and the choice of entries are settled in items(), which creates no widgets, so its result
 * can be compared as data. build() adds no entries of its own: it maps each Item to a separator or
 * a QAction, and the Item's Action comes back through the handler when the user picks it.
 */
#include "app/statusmenubuilder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace StatusMenuBuilder {

QList<Item> items(const State& state, bool hasUpdateDriver)
{
    QString scanLine;
    switch (state.scanPhase) {
    case ScanPhase::row: scanLine = QStringLiteral("Scan: rows"); break;
    case ScanPhase::key: scanLine = QStringLiteral("Scan: keys"); break;
    case ScanPhase::idle:
        scanLine = state.scanModeEnabled ? QStringLiteral("Scan: idle") : QStringLiteral("Scan: off");
        break;
    }
    // A command is enabled. The two status lines are built by hand below with Action::none and
    // enabled false, so they show as text that can't be chosen.
    const auto command = [](QString title, Action action, QString shortcut = {}) {
        return Item{false, std::move(title), action, std::move(shortcut), true};
    };
    const Item separator{true, {}, Action::none, {}, false};
    QList<Item> list{
        {false,
         state.accessibilityTrusted ? QStringLiteral("Accessibility: enabled") : QStringLiteral("Accessibility: NOT granted"),
         Action::none, {}, false},
        {false, scanLine, Action::none, {}, false},
        separator,
        command(QStringLiteral("Show / Hide Panel"), Action::togglePanel),
        command(state.scanModeEnabled ? QStringLiteral("Disable Scan Mode") : QStringLiteral("Enable Scan Mode"),
                Action::toggleScan),
        command(state.dwellEnabled ? QStringLiteral("Disable Dwell") : QStringLiteral("Enable Dwell"), Action::toggleDwell),
        separator,
        command(QStringLiteral("Settings…"), Action::openSettings, QStringLiteral("Ctrl+,")),
    };
    if (hasUpdateDriver)
        list.append(command(QStringLiteral("Check for Updates…"), Action::checkForUpdates));
    list.append(separator);
    list.append(command(QStringLiteral("Quit Murnavel"), Action::quitApp, QStringLiteral("Ctrl+Q")));
    return list;
}

// The menu is created without a parent, so nothing deletes it for the caller. Each connection
// keeps its own copy of the handler, so whatever the handler captures must live as long as the
// menu.
QMenu* build(const QList<Item>& items, const std::function<void(Action)>& handler)
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("murnavel.statusMenu"));
    for (const Item& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        // PortableText reads the same key names whatever the user's language.
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
        if (item.action != Action::none)
            QObject::connect(action, &QAction::triggered, menu, [handler, which = item.action] { handler(which); });
    }
    return menu;
}

} // namespace StatusMenuBuilder
