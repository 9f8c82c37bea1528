#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: an RSS "appcast" whose items each announce one published version, in the
// form software-update frameworks read. Per item:
//
//   <item>
//     <sparkle:shortVersionString>2.4</sparkle:shortVersionString>  (or <sparkle:version>)
//     <link>https://murnavel.com/download</link>
//     <enclosure url="https://.../murnavel-2.4.tar.gz" sparkle:os="linux"/>
//   </item>
//
// The version may also sit on the enclosure as attributes of the same names. An enclosure
// marked for another system (sparkle:os) is not ours.
namespace UpdateFeed {

struct Release
{
    QString version;   // the display version, as the feed spells it
    QUrl download;     // what the user is sent to: the enclosure, else the item's link
    friend bool operator==(const Release&, const Release&) = default;
};

struct Reading
{
    bool readable = false;           // well-formed RSS
    std::optional<Release> newer;    // the newest release newer than the running one
};

// Reads `xml`: the newest release whose version is newer than `currentVersion` (numeric
// dot-separated comparison) and that names an https download. Other download addresses are
// never offered: they would be handed to the desktop to open.
[[nodiscard]] Reading read(const QByteArray& xml, const QString& currentVersion);

} // namespace UpdateFeed
