/*
 * Builds the diagnostics and payload of a bug report and converts both to and from JSON. A context
 * is filled from the app version, the install ID and the preferences, then nested in a payload
 * next to the kind, description and logs. Reading goes the same way back: the payload parser
 * checks its own members first and hands the nested object to the context parser. Both parsers
 * give all or nothing, so a caller never receives a half-filled report.
 */
#include "reports/bugreport.h"

#include "settings/vibe.h"
#include "reports/appversion.h"
#include "settings/installid.h"
#include "settings/userpreferences.h"

#include <QJsonDocument>

namespace {

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

BugReportContext BugReportContext::current(const UserPreferences& preferences,
                                           const std::optional<QString>& frontmostBundleID)
{
    BugReportContext context;
    context.appVersion = AppVersion::shortVersion();
    context.build = AppVersion::buildNumber();
    context.macOS = AppVersion::operatingSystem();
    context.hardware = AppVersion::hardwareModel();
    context.installID = InstallID::value();
    // No value and an empty bundle ID are treated alike, so the field is never left empty.
    context.frontmostApp = frontmostBundleID && !frontmostBundleID->isEmpty() ? *frontmostBundleID
                                                                              : QStringLiteral("dashboard");
    // Values are kept as text, so switches and the raw polish name share one map. QMap orders by
    // key, so the order written here doesn't show in any output.
    context.features = {
        {QStringLiteral("dwell"), onOff(preferences.dwellEnabled())},
        {QStringLiteral("scanMode"), onOff(preferences.scanModeEnabled())},
        {QStringLiteral("autoCorrectOnSpace"), onOff(preferences.autoCorrectOnSpaceEnabled())},
        {QStringLiteral("pauseMediaDuringDictation"), onOff(preferences.pauseMediaDuringDictation())},
        {QStringLiteral("keySounds"), onOff(preferences.keySoundsEnabled())},
        {QStringLiteral("polishIntensity"), toRaw(preferences.polishIntensity())},
    };
    return context;
}

QJsonObject BugReportContext::toJson() const
{
    QJsonObject featureObject;
    for (auto it = features.begin(); it != features.end(); ++it)
        featureObject.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("appVersion"), appVersion},     {QStringLiteral("build"), build},
                       {QStringLiteral("macOS"), macOS},               {QStringLiteral("hardware"), hardware},
                       {QStringLiteral("installID"), installID},       {QStringLiteral("frontmostApp"), frontmostApp},
                       {QStringLiteral("features"), featureObject},    {QStringLiteral("logsUnavailable"), logsUnavailable}};
}

std::optional<BugReportContext> BugReportContext::fromJson(const QJsonObject& o)
{
    // Filled in place through the pointers below; on a failure this local is simply dropped.
    BugReportContext context;
    const std::pair<const char16_t*, QString*> texts[] = {
        {u"appVersion", &context.appVersion}, {u"build", &context.build},         {u"macOS", &context.macOS},
        {u"hardware", &context.hardware},     {u"installID", &context.installID}, {u"frontmostApp", &context.frontmostApp}};
    for (const auto& [key, field] : texts) {
        // A missing key yields an undefined value, which isn't a string, so absent and wrongly
        // typed members fail through the same test.
        const QJsonValue value = o.value(QStringView(key));
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    const QJsonValue features = o.value(u"features");
    const QJsonValue unavailable = o.value(u"logsUnavailable");
    if (!features.isObject() || !unavailable.isBool())
        return std::nullopt;
    const QJsonObject featureObject = features.toObject();
    // Feature names aren't checked against a list: unknown ones are kept and an empty object
    // passes, but a single value that isn't a string rejects the whole context.
    for (auto it = featureObject.begin(); it != featureObject.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        context.features.insert(it.key(), it.value().toString());
    }
    context.logsUnavailable = unavailable.toBool();
    return context;
}

QJsonObject BugReportPayload::toJson() const
{
    return QJsonObject{{QStringLiteral("kind"), toRaw(kind)},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("context"), context.toJson()},
                       {QStringLiteral("logs"), logs}};
}

std::optional<BugReportPayload> BugReportPayload::fromJson(const QByteArray& bytes)
{
    // Malformed bytes give a null document, which the object test below rejects along with arrays.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue kind = o.value(u"kind"), description = o.value(u"description"), context = o.value(u"context"),
                     logs = o.value(u"logs");
    if (!kind.isString() || !description.isString() || !context.isObject() || !logs.isString())
        return std::nullopt;
    // A string can still be an unknown kind: "bug" and "feature" parse, anything else ends as no
    // payload.
    const auto parsedKind = fromRaw<BugReportKind>(kind.toString());
    const auto parsedContext = BugReportContext::fromJson(context.toObject());
    if (!parsedKind || !parsedContext)
        return std::nullopt;
    return BugReportPayload{*parsedKind, description.toString(), *parsedContext, logs.toString()};
}
