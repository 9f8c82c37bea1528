/*
 * Builds a chord's text from the catalog's label for the key, or from its number when there is
 * none.
 */
#include "panels/keychord.h"

#include "platform/x11keytable.h"

QString KeyChord::displayString(const std::optional<PanelKeyCatalog::LayoutTable>& layout) const
{
    const std::optional<PanelKeyCatalog::Entry> key = PanelKeyCatalog::entry(keyCode, layout);
    return X11KeyTable::chordText(modifiers, key ? key->shortLabel : QStringLiteral("Key ") + QString::number(keyCode));
}
