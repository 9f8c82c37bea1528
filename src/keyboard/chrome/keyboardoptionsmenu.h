#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class ChromeSession;
class QMenu;
class QWidget;

// One row of a keyboard menu as built from the settings at the moment the menu opens: an
// action, a submenu or a separator. `ticked` shows the setting as it was then; `action` runs
// when the row is chosen.
struct MenuEntry
{
    enum class Kind { action, submenu, separator };

    Kind kind = Kind::action;
    QString title;
    // A symbol drawn beside the title ("doc.on.clipboard", "square.grid.2x2"), or none.
    QString symbol;
    QString toolTip;
    bool enabled = true;
    // Choices and switches can carry a tick; plain commands cannot.
    bool checkable = false;
    bool ticked = false;
    std::function<void()> action;
    QList<MenuEntry> children;

    [[nodiscard]] static MenuEntry separator()
    {
        MenuEntry e;
        e.kind = Kind::separator;
        return e;
    }
    [[nodiscard]] static MenuEntry item(QString title, std::function<void()> action)
    {
        MenuEntry e;
        e.title = std::move(title);
        e.action = std::move(action);
        return e;
    }
    [[nodiscard]] static MenuEntry choice(QString title, bool ticked, std::function<void()> action)
    {
        MenuEntry e = item(std::move(title), std::move(action));
        e.checkable = true;
        e.ticked = ticked;
        return e;
    }
    [[nodiscard]] static MenuEntry disabled(QString title)
    {
        MenuEntry e;
        e.title = std::move(title);
        e.enabled = false;
        return e;
    }
    [[nodiscard]] static MenuEntry submenu(QString title, QList<MenuEntry> children)
    {
        MenuEntry e;
        e.kind = Kind::submenu;
        e.title = std::move(title);
        e.children = std::move(children);
        return e;
    }

    // A copy of the entry titled `title` among `entries` (not nested), or none. A copy, so
    // that it stays valid when `entries` was a temporary such as entries()'s result.
    [[nodiscard]] static std::optional<MenuEntry> find(const QList<MenuEntry>& entries, const QString& title);
};

// The pop-up menu of the header bar's options button: clipboard history, floating panels,
// the settings, panel-editor and bug-report windows, hiding and minimizing the keyboard, and
// the size, theme, opacity, dwell and idle-fade settings, with a status line for switch
// scanning.
//
// The menu keeps no state: entries() builds the rows from the current settings every time the
// menu opens, and popUp() turns them into a fresh QMenu that is deleted when it closes.
// Settings rows write through SettingsBindings (write, persist, side effect, announce).
class KeyboardOptionsMenu
{
public:
    // The keyboard's design width: the current size is keyboardPanelWidth / 980.
    static constexpr double sizeBaseWidth = 980;

    using Choice = std::pair<QString, double>;
    [[nodiscard]] static const QList<Choice>& sizeChoices();
    [[nodiscard]] static const QList<Choice>& opacityChoices();
    [[nodiscard]] static const QList<Choice>& dwellPanelTimes();
    [[nodiscard]] static const QList<Choice>& dwellScreenTimes();

    explicit KeyboardOptionsMenu(ChromeSession& session) : m_session(session) {}

    [[nodiscard]] QList<MenuEntry> entries() const;

    [[nodiscard]] MenuEntry clipboardMenuItem() const;
    [[nodiscard]] MenuEntry panelsMenuItem() const;
    [[nodiscard]] MenuEntry sizeMenuItem() const;
    [[nodiscard]] MenuEntry appearanceMenuItem() const;
    [[nodiscard]] MenuEntry opacityMenuItem() const;
    [[nodiscard]] MenuEntry dwellMenuItem() const;
    [[nodiscard]] MenuEntry fadeWhenIdleMenuItem() const;

    // A new QMenu of `entries` (submenus included), owned by the caller.
    [[nodiscard]] static QMenu* buildMenu(const QList<MenuEntry>& entries, QWidget* parent = nullptr);
    // Builds the menu afresh and pops it up at the pointer; it deletes itself when closed.
    QMenu* popUp(QWidget* parent) const;

private:
    ChromeSession& m_session;
};
