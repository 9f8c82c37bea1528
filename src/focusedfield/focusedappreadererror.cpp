/*
 * Turns a failure kind into the sentence shown to the user.
 */
#include "focusedfield/focusedappreadererror.h"

QString FocusedAppReaderError::description() const
{
    switch (kind) {
    // The one kind whose text includes `code`.
    case Kind::axFailure:
        return QStringLiteral("Accessibility API error (") + QString::number(code) + QStringLiteral(").");
    case Kind::notTrusted:
        return QStringLiteral("Accessibility is off for this app (the accessibility bus rejected the request). "
                              "Turn on assistive technologies in your desktop's accessibility settings, then restart "
                              "Murnavel.");
    case Kind::noFocusedElement:
        return QStringLiteral("No focused UI element (click a text field first).");
    case Kind::notTextField:
        return QStringLiteral("Could not read the document\u2019s text. Click inside the field you are typing in "
                              "(or Alt+Tab to that app) so Murnavel is not the only frontmost app, then try again.");
    }
    // Reached only if `kind` holds a value outside the enumeration. The switch has no default, so
    // compilers can warn when a new kind lacks its text.
    return {};
}
