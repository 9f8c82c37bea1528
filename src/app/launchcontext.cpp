/*
 * Turns command-line arguments into a launch request and filters lists of links by the same
 * limits. parse() stops at the first bad option and reports it in error, so callers must check
 * error before using the other fields.
 */
#include "app/launchcontext.h"

#include <algorithm>

LaunchContext LaunchContext::parse(const QStringList& arguments, const QStringList& knownActions)
{
    LaunchContext context;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == loginItemOption) {
            context.loginItem = true;
        } else if (argument == actionOption || argument.startsWith(actionOption.toString() + u'=')) {
            QString name;
            if (argument == actionOption) {
                if (i + 1 >= arguments.size()) {
                    context.error = QStringLiteral("--action needs a name (one of: %1)").arg(knownActions.join(u", "));
                    return context;
                }
                // Moving the index on consumes the name, so the loop does not read it again as a
                // link.
                name = arguments.at(++i);
            } else {
                // Skips the option and its equals sign: "--action" has 8 characters, so the name
                // in "--action=x" starts at index 9.
                name = argument.mid(actionOption.size() + 1);
            }
            if (!knownActions.contains(name)) {
                context.error = QStringLiteral("unknown action \"%1\" (known: %2)").arg(name.left(64), knownActions.join(u", "));
                return context;
            }
            context.action = name;
        } else if (argument.startsWith(u"--")) {
            context.error = QStringLiteral("unknown option \"%1\"").arg(argument.left(64));
            return context;
        } else if (!argument.isEmpty()) {
            context.urls.append(argument);
        }
    }
    // One link too many or too long drops them all here, though the action and login flag stay.
    if (context.urls.size() > maxURLs || std::any_of(context.urls.cbegin(), context.urls.cend(), [](const QString& url) {
            return url.size() > maxURLLength;
        })) {
        context.error = QStringLiteral("at most %1 links of at most %2 characters each").arg(maxURLs).arg(maxURLLength);
        context.urls.clear();
    }
    return context;
}

QStringList LaunchContext::acceptedURLs(const QStringList& urls)
{
    QStringList accepted;
    for (const QString& url : urls) {
        if (accepted.size() == maxURLs)
            break;
        // Empty and overlong links are skipped without using up one of the places.
        if (!url.isEmpty() && url.size() <= maxURLLength)
            accepted.append(url);
    }
    return accepted;
}
