/*
 * Answers two questions about an application identifier: which profile applies, and whether it is
 * a terminal. Both first translate a Linux id through the alias table; profile() then searches the
 * registry by exact key and by shorter prefixes, while isTerminal() tests a separate set for an
 * exact match. The tables are built on first use and not changed afterwards. Searches compare
 * lower-cased text, so the spelling of the keys in each table matters.
 */
#include "settings/appprofile.h"

#include <QHash>
#include <QSet>

namespace {

using enum InsertionMethod;

// One line of the registry in literal form, turned into an AppProfile when the table is built. It
// has no field for focusSourceOverride, which therefore stays empty in the profiles made from it.
struct Row
{
    const char16_t* displayName;
    // May be in mixed case, as in "co.noteplan.NotePlan-3"; the hash key is lowered separately.
    const char16_t* bundleID;
    InsertionMethod method;
    // False for Finder, Books, Cursor and VS Code, true in the other rows.
    bool trailingSpace;
    // Empty means no preference. Chrome and VS Code are the rows that set this and the write
    // strategy.
    std::optional<ReadStrategy> read = std::nullopt;
    // Rows must write the enum name in front of clipboardPaste, because the bare word means the
    // InsertionMethod value here.
    std::optional<WriteStrategy> write = std::nullopt;
};

// Keyed by the lower-cased bundle identifier. Built once; read-only afterwards, so any thread
// may read it.
const QHash<QString, AppProfile>& registry()
{
    // A function-local static is initialised once even when several threads arrive together, so no
    // lock is needed around the first call.
    static const QHash<QString, AppProfile> table = [] {
        const Row rows[] = {
            {u"TextEdit", u"com.apple.textedit", standard, true},
            {u"Notes", u"com.apple.notes", standard, true},
            {u"Mail", u"com.apple.mail", standard, true},
            {u"Safari", u"com.apple.safari", standard, true},
            {u"Pages", u"com.apple.iwork.pages", standard, true},
            {u"Keynote", u"com.apple.iwork.keynote", standard, true},
            {u"Numbers", u"com.apple.iwork.numbers", standard, true},
            {u"Reminders", u"com.apple.reminders", standard, true},
            {u"Calendar", u"com.apple.ical", standard, true},
            {u"Finder", u"com.apple.finder", standard, false},
            {u"Messages", u"com.apple.mobilesms", keystrokes, true},
            {u"Bear", u"net.shinyfrog.bear", standard, true},
            {u"Things 3", u"com.culturedcode.thingsmac", standard, true},
            {u"Ulysses", u"com.ulyssesapp.mac", standard, true},
            {u"Drafts", u"com.agiletortoise.drafts-osx", standard, true},
            {u"Day One", u"com.bloombuilt.dayone-mac", standard, true},
            {u"Mimestream", u"com.mimestream.mimestream", standard, true},
            {u"Fantastical", u"com.flexibits.fantastical2.mac", standard, true},
            {u"Byword", u"com.metaclassy.byword", standard, true},
            {u"Reeder", u"com.reederapp.5.macOS", standard, true},
            {u"Taio", u"com.iceberg.taio", standard, true},
            {u"NotePlan 3", u"co.noteplan.NotePlan-3", standard, true},
            {u"Simplenote", u"com.automattic.simplenote", standard, true},
            {u"FoldingText", u"com.hogbaysoftware.foldingtext", standard, true},
            {u"Books", u"com.apple.iBooks", standard, false},
            {u"Chrome", u"com.google.chrome", keystrokes, true, ReadStrategy::parameterizedString,
             WriteStrategy::clipboardPaste},
            {u"Chrome Canary", u"com.google.chrome.canary", keystrokes, true},
            {u"Chromium", u"org.chromium.chromium", keystrokes, true},
            {u"Edge", u"com.microsoft.edgemac", keystrokes, true},
            {u"Edge Canary", u"com.microsoft.edgemac.canary", keystrokes, true},
            {u"Brave", u"com.brave.browser", keystrokes, true},
            {u"Opera", u"com.operasoftware.opera", keystrokes, true},
            {u"Vivaldi", u"com.vivaldi.vivaldi", keystrokes, true},
            {u"Arc", u"com.arc.app", keystrokes, true},
            {u"Tor Browser", u"org.torproject.torbrowser", keystrokes, true},
            {u"Cursor", u"com.todesktop.230313mzl4w4u92", keystrokes, false},
            {u"VS Code", u"com.microsoft.vscode", keystrokes, false, ReadStrategy::selectedText,
             WriteStrategy::clipboardPaste},
            {u"Slack", u"com.tinyspeck.slackmacgap", keystrokes, true},
            {u"Discord", u"com.hnc.discord", keystrokes, true},
            {u"Notion", u"notion.id", keystrokes, true},
            {u"Linear", u"com.linear", keystrokes, true},
            {u"Figma", u"com.figma.desktop", keystrokes, true},
            {u"Obsidian", u"md.obsidian", keystrokes, true},
            {u"WhatsApp", u"net.whatsapp.whatsapp", keystrokes, true},
            {u"Zoom", u"us.zoom.xos", keystrokes, true},
            {u"Teams", u"com.microsoft.teams", keystrokes, true},
            {u"Teams (new)", u"com.microsoft.teams2", keystrokes, true},
            {u"Spotify", u"com.spotify.client", keystrokes, true},
            {u"GitHub Desktop", u"com.github.electron.github-desktop", keystrokes, true},
            {u"Intercom", u"com.intercom.intercom", keystrokes, true},
            {u"Lark", u"com.lark-online.lark", keystrokes, true},
            {u"Claude", u"com.anthropic.claudefordesktop", keystrokes, true},
        };
        QHash<QString, AppProfile> map;
        for (const Row& r : rows) {
            AppProfile p;
            p.bundleID = QString::fromUtf16(r.bundleID);
            p.displayName = QString::fromUtf16(r.displayName);
            p.insertionMethod = r.method;
            p.punctuationTrailingSpace = r.trailingSpace;
            p.preferredReadStrategy = r.read;
            p.preferredWriteStrategy = r.write;
            // The key is lowered but the profile keeps the written case: "com.reederapp.5.macOS"
            // is found under "com.reederapp.5.macos". A second row whose identifier differs only
            // in case would silently replace the first, since insert() overwrites.
            map.insert(p.bundleID.toLower(), p);
        }
        return map;
    }();
    return table;
}

// Linux application ids (desktop-entry ids, WM_CLASS names, Flatpak ids), lower-cased, of
// applications that have a row above. Flatpak ids that already extend a row's identifier
// (md.obsidian.Obsidian, com.spotify.Client) need no alias.
const QHash<QString, QString>& linuxAliases()
{
    // Left-hand ids must be written in lower case and without ".desktop", because linuxAlias()
    // reduces its argument to that form and nothing here lowers the keys. Right-hand ids must be
    // in lower case too, since profile() passes them to lookup() as they are. Some targets, such
    // as "com.apple.terminal" and "com.jetbrains", have no registry row: profile() then returns
    // nothing, while isTerminal() can still recognise the terminal ones.
    static const QHash<QString, QString> table = [] {
        const std::pair<const char16_t*, const char16_t*> pairs[] = {
            {u"google-chrome", u"com.google.chrome"},
            {u"google-chrome-stable", u"com.google.chrome"},
            {u"chromium", u"org.chromium.chromium"},
            {u"chromium-browser", u"org.chromium.chromium"},
            {u"microsoft-edge", u"com.microsoft.edgemac"},
            {u"microsoft-edge-stable", u"com.microsoft.edgemac"},
            {u"com.microsoft.edge", u"com.microsoft.edgemac"},
            {u"brave-browser", u"com.brave.browser"},
            {u"opera", u"com.operasoftware.opera"},
            {u"vivaldi", u"com.vivaldi.vivaldi"},
            {u"vivaldi-stable", u"com.vivaldi.vivaldi"},
            {u"torbrowser", u"org.torproject.torbrowser"},
            {u"tor browser", u"org.torproject.torbrowser"},
            {u"code", u"com.microsoft.vscode"},
            {u"code-oss", u"com.microsoft.vscode"},
            {u"code - oss", u"com.microsoft.vscode"},
            {u"com.visualstudio.code", u"com.microsoft.vscode"},
            {u"cursor", u"com.todesktop.230313mzl4w4u92"},
            {u"slack", u"com.tinyspeck.slackmacgap"},
            {u"com.slack.slack", u"com.tinyspeck.slackmacgap"},
            {u"discord", u"com.hnc.discord"},
            {u"com.discordapp.discord", u"com.hnc.discord"},
            {u"obsidian", u"md.obsidian"},
            {u"zoom", u"us.zoom.xos"},
            {u"us.zoom.zoom", u"us.zoom.xos"},
            {u"spotify", u"com.spotify.client"},
            {u"github-desktop", u"com.github.electron.github-desktop"},
            {u"github desktop", u"com.github.electron.github-desktop"},
            // Terminals and code editors: autocorrect stays off in them as in their macOS
            // counterparts. Terminals without one stand in for the system terminal.
            {u"org.gnome.terminal", u"com.apple.terminal"},
            {u"gnome-terminal", u"com.apple.terminal"},
            {u"gnome-terminal-server", u"com.apple.terminal"},
            {u"org.gnome.console", u"com.apple.terminal"},
            {u"kgx", u"com.apple.terminal"},
            {u"org.kde.konsole", u"com.apple.terminal"},
            {u"konsole", u"com.apple.terminal"},
            {u"xterm", u"com.apple.terminal"},
            {u"uxterm", u"com.apple.terminal"},
            {u"xfce4-terminal", u"com.apple.terminal"},
            {u"com.gexperts.tilix", u"com.apple.terminal"},
            {u"tilix", u"com.apple.terminal"},
            {u"terminator", u"com.apple.terminal"},
            {u"urxvt", u"com.apple.terminal"},
            {u"lxterminal", u"com.apple.terminal"},
            {u"mate-terminal", u"com.apple.terminal"},
            {u"kitty", u"net.kovidgoyal.kitty"},
            {u"alacritty", u"org.alacritty"},
            {u"org.alacritty.alacritty", u"org.alacritty"},
            {u"org.wezfurlong.wezterm", u"com.github.wez.wezterm"},
            {u"wezterm", u"com.github.wez.wezterm"},
            {u"ghostty", u"com.mitchellh.ghostty"},
            {u"zed", u"dev.zed.zed"},
            {u"sublime_text", u"com.sublimetext.4"},
            {u"com.sublimetext.three", u"com.sublimetext.4"},
            {u"jetbrains-idea", u"com.jetbrains"},
            {u"jetbrains-idea-ce", u"com.jetbrains"},
            {u"jetbrains-pycharm", u"com.jetbrains"},
            {u"jetbrains-pycharm-ce", u"com.jetbrains"},
            {u"jetbrains-clion", u"com.jetbrains"},
            {u"jetbrains-goland", u"com.jetbrains"},
            {u"jetbrains-webstorm", u"com.jetbrains"},
            {u"jetbrains-phpstorm", u"com.jetbrains"},
            {u"jetbrains-rider", u"com.jetbrains"},
            {u"jetbrains-rubymine", u"com.jetbrains"},
            {u"jetbrains-studio", u"com.google.android.studio"},
            {u"windsurf", u"com.exafunction.windsurf"},
        };
        QHash<QString, QString> map;
        // Several Linux ids may share one target, but each left-hand id should appear once: a
        // repeated one would keep its last target.
        for (const auto& [linuxID, bundleID] : pairs)
            map.insert(QString::fromUtf16(linuxID), QString::fromUtf16(bundleID));
        return map;
    }();
    return table;
}

// Expects lower-cased text; any capital letter would miss the keys. The exact match comes first so
// that a specific row wins: "com.google.chrome.canary" gets its own profile and not Chrome's,
// although Chrome's identifier is a prefix of it.
std::optional<AppProfile> lookup(const QString& lowered)
{
    const auto& table = registry();
    if (const auto it = table.constFind(lowered); it != table.constEnd())
        return *it;
    // The longest row key K such that the identifier starts with K + ".": try the prefixes
    // ending before each period, longest first.
    for (qsizetype dot = lowered.lastIndexOf(u'.'); dot > 0; dot = lowered.lastIndexOf(u'.', dot - 1)) {
        // For "com.microsoft.edgemac.beta" the last period leaves "com.microsoft.edgemac", which
        // is Edge's row. Cutting at periods keeps "com.google.chromebeta" from matching Chrome:
        // its prefixes are "com.google" and "com". The loop must stop at dot 0, because the next
        // search would start from -1, which Qt takes as the last character, and the walk would
        // begin again.
        if (const auto it = table.constFind(lowered.left(dot)); it != table.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> AppProfile::linuxAlias(const QString& linuxID)
{
    // Lowering comes before the suffix test, so ".Desktop" is dropped as well. The 8 is the length
    // of ".desktop": "Code.desktop" becomes "code" and yields "com.microsoft.vscode".
    QString key = linuxID.toLower();
    if (key.endsWith(u".desktop"))
        key.chop(8);
    const auto& table = linuxAliases();
    if (const auto it = table.constFind(key); it != table.constEnd())
        return *it;
    return std::nullopt;
}

// An alias, when there is one, replaces the given identifier entirely; the original text is not
// tried afterwards. Without an alias the identifier goes on whole, including a ".desktop" ending,
// and the prefix walk can drop that: "com.google.chrome.desktop" still reaches Chrome. In the same
// way "md.obsidian.Obsidian" reaches the "md.obsidian" row.
std::optional<AppProfile> AppProfile::profile(const QString& bundleID)
{
    if (bundleID.isEmpty())
        return std::nullopt;
    // An alias whose target has no row ends the search with no profile.
    if (const auto alias = linuxAlias(bundleID))
        return lookup(*alias);
    return lookup(bundleID.toLower());
}

// Unlike profile(), this accepts no longer identifiers: "com.googlecode.iterm2" matches,
// "com.googlecode.iterm2.beta" does not. The registry is not consulted, so a terminal needs no
// profile to be recognised.
bool AppProfile::isTerminal(const QString& bundleID)
{
    // Entries must be in lower case because the argument is lowered before the test. To add a
    // Linux terminal, give it an alias whose target is in this set, as "konsole" has with
    // "com.apple.terminal".
    static const QSet<QString> terminals{
        QStringLiteral("com.apple.terminal"),     QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.warp-stable"),   QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("net.kovidgoyal.kitty"),   QStringLiteral("org.alacritty"),
        QStringLiteral("com.github.wez.wezterm"),
    };
    if (bundleID.isEmpty())
        return false;
    // "org.gnome.Terminal" becomes "com.apple.terminal" through its alias; "net.kovidgoyal.kitty"
    // has no alias and is tested as given.
    return terminals.contains(linuxAlias(bundleID).value_or(bundleID).toLower());
}
