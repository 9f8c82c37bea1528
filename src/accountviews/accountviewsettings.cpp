/*
 * Looks a setting up by name through DevEnvFile, else takes the compiled-in text, and trims
 * whichever it got.
 */
#include "accountviews/accountviewsettings.h"

#include "settings/devenvfile.h"

namespace {

QString setting(QStringView name, const char* builtIn)
{
    return DevEnvFile::resolve({name.toString()}).value_or(QString::fromUtf8(builtIn)).trimmed();
}

} // namespace

namespace AccountViewSettings {

QString webDomain() { return setting(webDomainName, MURNAVEL_BUILD_WEB_DOMAIN); }

} // namespace AccountViewSettings
