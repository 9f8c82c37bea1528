#include "panels/keychord.h"

QString KeyChord::displayString(const std::optional<PanelKeyCatalog::LayoutTable>& layout) const
{
    QString label;
    for (const PanelKeyCatalog::ModifierGlyph& m : PanelKeyCatalog::modifierOrder())
        if (modifiers & m.flag)
            label += m.symbol;
    const std::optional<PanelKeyCatalog::Entry> key = PanelKeyCatalog::entry(keyCode, layout);
    return label + (key ? key->shortLabel : QStringLiteral("Key ") + QString::number(keyCode));
}
