/*
 * Turns the reason an edit was refused into an English sentence, taking the numbers from
 * PanelEditLimits so that the text follows when a limit changes; nameTooLong, for example, reads
 * "Key names can be up to 40 characters."
 */
#include "panels/panelediterror.h"

QString description(PanelEditError error)
{
    using namespace PanelEditLimits;
    switch (error) {
    case PanelEditError::buttonLimit:
        return QStringLiteral("A panel can hold up to %1 keys.").arg(maxButtons);
    case PanelEditError::nameTooLong:
        return QStringLiteral("Key names can be up to %1 characters.").arg(maxNameLength);
    case PanelEditError::textTooLong:
        return QStringLiteral("Text can be up to %1 characters.").arg(maxTextLength);
    case PanelEditError::notFound:
        return QStringLiteral("That key no longer exists.");
    case PanelEditError::panelLimit:
        return QStringLiteral("You can have up to %1 panels, counting the keyboard.").arg(maxPanels);
    case PanelEditError::cannotRemoveKeyboard:
        return QStringLiteral("The keys under the keyboard can't be removed as a panel.");
    case PanelEditError::needsTwoKeys:
        return QStringLiteral("Select at least two keys.");
    case PanelEditError::needsThreeKeys:
        return QStringLiteral("Select at least three keys to space them out.");
    case PanelEditError::needsTwoItems:
        return QStringLiteral("Select at least two keys or groups.");
    }
    // Reached only by a value outside the enumerators, since each of them returns above; a new one
    // without a case would end here with an empty message.
    return {};
}
