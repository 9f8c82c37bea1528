#include "settings/codeidentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace CodeIdentity {

QString summary(const QString& bundleID, const QString& bundlePath, const QString& executablePath)
{
    return u"Bundle ID: "_s + (bundleID.isEmpty() ? u"(nil)"_s : bundleID)
         + u"\n.app path: "_s + bundlePath
         + u"\nExecutable: "_s + (executablePath.isEmpty() ? u"(unknown executable)"_s : executablePath)
         + u"\nNote: Xcode \u201CRun\u201D uses a DerivedData .app. Ad-hoc / unsigned rebuilds often need "
           u"Accessibility toggled OFF then ON again (or removed from the list and re-added) after a clean build."_s;
}

QString signingSummaryForDiagnostics()
{
    // On Linux the application's identifier is its desktop-entry name, and its "bundle" is
    // the folder the executable runs from.
    return summary(QGuiApplication::desktopFileName(), QCoreApplication::applicationDirPath(),
                   QCoreApplication::applicationFilePath());
}

} // namespace CodeIdentity
