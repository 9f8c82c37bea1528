#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QList>
#include <QStringList>

#include <compare>
#include <optional>

// The update feed: an RSS "appcast" whose items each announce one published version, in the
// form software-update frameworks read. Per item:
//
//   <item>
//     <sparkle:shortVersionString>2.4</sparkle:shortVersionString>  (or <sparkle:version>)
//     <link>https://murnavel.com/download</link>
//     <enclosure url="https://.../murnavel-2.4.tar.gz" sparkle:os="linux" length="123"
//                sparkle:edSignature="(base64 Ed25519 signature of the archive)"/>
//   </item>
//
// The version may also sit on the enclosure as attributes of the same names. An enclosure
// marked for another system (sparkle:os) is not ours.
namespace UpdateFeed {

struct Release
{
    QString version;   // the display version, as the feed spells it
    QUrl download;     // what the user is sent to: the enclosure, else the item's link
    QUrl enclosure = {};         // the archive as the feed names it (any scheme; the driver judges it)
    QByteArray edSignature = {}; // the enclosure's signature, decoded; empty when none or not base64
    qint64 length = -1;          // the enclosure's announced size in bytes; -1 when not given
    friend bool operator==(const Release&, const Release&) = default;
};

// A version as the feed and the build spell them: numbers separated by dots, optionally a
// pre-release suffix after "-" ("2.5-rc1"). Trailing zero numbers do not count (1.2 is 1.2.0);
// a suffixed version comes before the same numbers without one. Anything else (letters glued
// to the numbers, spaces, markup) is no version.
class Version
{
public:
    [[nodiscard]] static std::optional<Version> parse(QStringView text);
    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

private:
    QList<qulonglong> m_numbers;   // without trailing zeros
    QStringList m_suffix;          // the pre-release identifiers; empty for a release
};
std::strong_ordering operator<=>(const Version& a, const Version& b);

struct Reading
{
    bool readable = false;           // well-formed RSS
    std::optional<Release> newer;    // the newest release newer than the running one
};

// Reads `xml`: the newest release whose version is newer than `currentVersion` (see Version;
// a running version that does not parse is older than any) and that names an https download. Other download addresses are
// never offered: they would be handed to the desktop to open.
[[nodiscard]] Reading read(const QByteArray& xml, const QString& currentVersion);

} // namespace UpdateFeed
