/*
 * Turns the bytes of an appcast into at most one offer: the highest version above the running one
 * that comes with an https address. The reader walks the XML once, collects an item's fields in
 * whatever order they appear, and judges the item at its end tag. Judging relies on Version, which
 * parses text into numbers and suffix parts and orders them. The offer is returned only if the
 * whole document parses, so a feed cut off halfway yields nothing even when a good item was
 * already seen.
 */
#include "settings/updatefeed.h"

#include <QRegularExpression>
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
    QByteArray edSignature;
    qint64 length = -1;
    QUrl link;
    bool hasEnclosure = false;

    // The first non-empty spelling wins: elements before enclosure attributes, and the short form
    // before the plain one. With version "240" and enclosureShortVersion "2.4" the result is
    // "2.4". Only emptiness is tested here, so a short version that does not parse drops the item
    // instead of falling back to the next candidate.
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

// Strict parsing turns a malformed address into an invalid QUrl, which isHttps then refuses,
// rather than repairing it.
QUrl urlFrom(QStringView text)
{
    return QUrl(text.trimmed().toString(), QUrl::StrictMode);
}

// Pre-release identifiers: numbers compare as numbers and come before words.
std::strong_ordering compareIdentifier(const QString& a, const QString& b)
{
    // The conversion fails for letters and for values beyond 64 bits, and such identifiers count
    // as words. Words compare by character, so "rc10" sorts before "rc2", while "rc.10" sorts
    // after "rc.2" because the number is an identifier of its own.
    bool aNumber = false;
    bool bNumber = false;
    const qulonglong x = a.toULongLong(&aNumber);
    const qulonglong y = b.toULongLong(&bNumber);
    if (aNumber && bNumber)
        return x <=> y;
    if (aNumber != bNumber)
        return aNumber ? std::strong_ordering::less : std::strong_ordering::greater;
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace

std::optional<UpdateFeed::Version> UpdateFeed::Version::parse(QStringView text)
{
    // At most nine digits per number keep the conversions below from overflowing. "2.5-rc.1" gives
    // the numbers 2 and 5 and the suffix parts "rc" and "1"; "2.5rc1" does not match.
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,9}(?:\.\d{1,9})*)(?:-([0-9A-Za-z]+(?:\.[0-9A-Za-z]+)*))?$)"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    Version version;
    for (const QStringView part : match.capturedView(1).split(u'.'))
        version.m_numbers.append(part.toULongLong());
    // "1.2.0" is stored as 1, 2. "0.0" leaves an empty list, which the comparison reads as zeros.
    while (!version.m_numbers.isEmpty() && version.m_numbers.last() == 0)
        version.m_numbers.removeLast();
    if (match.hasCaptured(2))
        version.m_suffix = match.captured(2).split(u'.');
    return version;
}

std::strong_ordering UpdateFeed::operator<=>(const Version& a, const Version& b)
{
    // The shorter list is padded with zeros: 1.2 against 1.2.1 is decided at the third place, 0
    // against 1.
    const qsizetype count = std::max(a.m_numbers.size(), b.m_numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qulonglong x = a.m_numbers.value(i, 0);
        const qulonglong y = b.m_numbers.value(i, 0);
        if (x != y)
            return x <=> y;
    }
    // The same numbers: the release comes after its pre-releases.
    if (a.m_suffix.isEmpty() || b.m_suffix.isEmpty())
        return a.m_suffix.isEmpty() <=> b.m_suffix.isEmpty();
    const qsizetype parts = std::max(a.m_suffix.size(), b.m_suffix.size());
    for (qsizetype i = 0; i < parts; ++i) {
        // When all shared parts are equal the shorter suffix comes first, so 2.5-rc precedes
        // 2.5-rc.1.
        if (i >= a.m_suffix.size())
            return std::strong_ordering::less;
        if (i >= b.m_suffix.size())
            return std::strong_ordering::greater;
        if (const auto order = compareIdentifier(a.m_suffix.at(i), b.m_suffix.at(i)); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

UpdateFeed::Reading UpdateFeed::read(const QByteArray& data, const QString& currentVersion)
{
    const std::optional<Version> current = Version::parse(currentVersion);
    QXmlStreamReader xml(data);
    Reading reading;
    std::optional<Version> newest;
    std::optional<Item> item;
    bool root = true;

    // The comparisons are strict, so of two items with equal versions the first in the feed is
    // kept. The newest version is recorded only after the address is accepted: if 2.5 has no https
    // address and 2.4 has one, a running 2.3 is still offered 2.4.
    const auto consider = [&](const Item& found) {
        const std::optional<Version> version = Version::parse(found.displayVersion());
        if (!version || (current && *version <= *current) || (newest && *version <= *newest))
            return;
        const QUrl download = isHttps(found.enclosure) ? found.enclosure : found.link;
        if (!isHttps(download))
            return;
        newest = version;
        reading.newer = Release{found.displayVersion(), download, found.enclosure, found.edSignature, found.length};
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
        // The first start tag must be rss; any other root returns a reading marked unreadable.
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
            // Reading the text also consumes the closing tag. Child elements are included because
            // the default would raise an error on them, and that would make the whole feed
            // unreadable.
            item->shortVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (item && space == sparkle && name == u"version") {
            item->version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (item && space.isEmpty() && name == u"link") {
            item->link = urlFrom(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (item && space.isEmpty() && name == u"enclosure" && !item->hasEnclosure) {
            // The first enclosure that is unmarked or marked for linux is taken and later ones are
            // ignored. An item with none of these can still be offered through its link.
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView os = attributes.value(sparkle, QLatin1StringView("os"));
            if (!os.isEmpty() && os != u"linux")
                continue;   // a build for another system
            item->hasEnclosure = true;
            item->enclosure = urlFrom(attributes.value(QLatin1StringView("url")));
            item->enclosureShortVersion = attributes.value(sparkle, QLatin1StringView("shortVersionString")).trimmed().toString();
            item->enclosureVersion = attributes.value(sparkle, QLatin1StringView("version")).trimmed().toString();
            // Decoding stops at the first invalid character instead of skipping it, so a damaged
            // signature stays empty rather than becoming different bytes.
            const auto signature = QByteArray::fromBase64Encoding(
                attributes.value(sparkle, QLatin1StringView("edSignature")).trimmed().toLatin1(),
                QByteArray::AbortOnBase64DecodingErrors);
            if (signature)
                item->edSignature = *signature;
            // A missing, malformed or negative length becomes -1, while an announced 0 is kept as
            // 0.
            bool counted = false;
            const qint64 length = attributes.value(QLatin1StringView("length")).trimmed().toLongLong(&counted);
            item->length = counted && length >= 0 ? length : -1;
        }
    }
    // An XML error anywhere discards the offer gathered so far.
    if (xml.hasError() || root)
        return {};
    reading.readable = true;
    return reading;
}
