#include "settings/updatefeed.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

namespace {

constexpr QLatin1StringView sparkle("http://www.andymatuschak.org/xml-namespaces/sparkle");

struct Item
{
    QString shortVersion;        // <sparkle:shortVersionString>
    QString version;             // <sparkle:version>
    QString enclosureShortVersion;
    QString enclosureVersion;
    QUrl enclosure;
    QUrl link;
    bool hasEnclosure = false;

    [[nodiscard]] QString displayVersion() const
    {
        for (const QString* candidate : {&shortVersion, &enclosureShortVersion, &version, &enclosureVersion})
            if (!candidate->isEmpty())
                return *candidate;
        return {};
    }
};

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

QUrl urlFrom(QStringView text)
{
    return QUrl(text.trimmed().toString(), QUrl::StrictMode);
}

} // namespace

UpdateFeed::Reading UpdateFeed::read(const QByteArray& data, const QString& currentVersion)
{
    const QVersionNumber current = QVersionNumber::fromString(currentVersion);
    QXmlStreamReader xml(data);
    Reading reading;
    QVersionNumber newest;
    std::optional<Item> item;
    bool root = true;

    const auto consider = [&](const Item& found) {
        const QVersionNumber version = QVersionNumber::fromString(found.displayVersion());
        if (version.isNull() || version <= current || (reading.newer && version <= newest))
            return;
        const QUrl download = isHttps(found.enclosure) ? found.enclosure : found.link;
        if (!isHttps(download))
            return;
        newest = version;
        reading.newer = Release{found.displayVersion(), download};
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && item && xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
            consider(*item);
            item.reset();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (root) {
            if (xml.name() != u"rss")
                return {};
            root = false;
            continue;
        }
        const QStringView name = xml.name();
        const QStringView space = xml.namespaceUri();
        if (space.isEmpty() && name == u"item") {
            item = Item{};
        } else if (item && space == sparkle && name == u"shortVersionString") {
            item->shortVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (item && space == sparkle && name == u"version") {
            item->version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (item && space.isEmpty() && name == u"link") {
            item->link = urlFrom(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (item && space.isEmpty() && name == u"enclosure" && !item->hasEnclosure) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView os = attributes.value(sparkle, QLatin1StringView("os"));
            if (!os.isEmpty() && os != u"linux")
                continue;   // a build for another system
            item->hasEnclosure = true;
            item->enclosure = urlFrom(attributes.value(QLatin1StringView("url")));
            item->enclosureShortVersion = attributes.value(sparkle, QLatin1StringView("shortVersionString")).trimmed().toString();
            item->enclosureVersion = attributes.value(sparkle, QLatin1StringView("version")).trimmed().toString();
        }
    }
    if (xml.hasError() || root)
        return {};
    reading.readable = true;
    return reading;
}
