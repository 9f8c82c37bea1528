/*
 * Finds the one-time code of a sign-in link by a depth-first search that reads a URL's own query
 * before the URLs nested in it, and gives typed addresses a rough check.
 */
#include "account/emaillink.h"

#include <QUrlQuery>

namespace {

std::optional<QString> firstItem(const QList<QPair<QString, QString>>& items, QStringView name)
{
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The outermost URL has depth 0, so a limit of 4 lets five levels be read.
std::optional<QString> codeIn(const QUrl& url, int depth)
{
    if (depth > EmailLink::maxNestingDepth || !url.isValid())
        return std::nullopt;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return std::nullopt;
    // A missing mode is accepted; a different one rules out this URL and all nested in it.
    if (const auto mode = firstItem(items, u"mode"); mode && *mode != u"signIn")
        return std::nullopt;
    if (const auto code = firstItem(items, u"oobCode"); code && !code->isEmpty())
        return code;
    for (QStringView name : {u"link", u"continueUrl", u"deep_link_id"}) {
        const auto value = firstItem(items, name);
        if (!value)
            continue;
        // Plain text can parse as a relative URL, so a scheme is required too.
        const QUrl nested(*value, QUrl::StrictMode);
        if (!nested.isValid() || nested.scheme().isEmpty())
            continue;
        if (auto code = codeIn(nested, depth + 1))
            return code;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> EmailLink::oobCode(const QUrl& url)
{
    if (url.toString(QUrl::FullyEncoded).size() > maxURLLength)
        return std::nullopt;
    return codeIn(url, 0);
}

bool EmailLink::isPlausibleEmail(const QString& text)
{
    const QStringList pieces = text.split(u'@', Qt::SkipEmptyParts);
    return pieces.size() == 2 && pieces[1].contains(u'.') && !pieces[0].isEmpty() && !text.contains(u' ');
}
