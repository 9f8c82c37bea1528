/*
 * Turns a layout id into a provider object that assembles the keyboard's rows. QWERTY hands back
 * the built-in rows, and the other layouts place their own letter rows between the same media,
 * number and bottom rows.
 */
#include "settings/keyboardlayoutprovider.h"

#include "settings/alternativekeyboardlayouts.h"
#include "settings/keyboardlayout.h"

// Needs no override per layout, because both providers start with the same media row.
std::optional<KeyboardKey> KeyboardLayoutProvider::functionLayerKey(const KeyboardKey& key) const
{
    return KeyboardLayout::functionLayerKey(key);
}

std::unique_ptr<KeyboardLayoutProvider> KeyboardLayoutProvider::forLayout(KeyboardLayoutID id)
{
    switch (id) {
    case KeyboardLayoutID::qwerty:
        return std::make_unique<QWERTYLayoutProvider>();
    case KeyboardLayoutID::dvorak:
        return std::make_unique<AlternativeLayoutProvider>(id, QStringLiteral("Dvorak"),
                                                           AlternativeKeyboardLayouts::dvorakLetterRows);
    case KeyboardLayoutID::colemak:
        return std::make_unique<AlternativeLayoutProvider>(id, QStringLiteral("Colemak"),
                                                           AlternativeKeyboardLayouts::colemakLetterRows);
    case KeyboardLayoutID::colemakDH:
        return std::make_unique<AlternativeLayoutProvider>(id, QStringLiteral("Colemak-DH"),
                                                           AlternativeKeyboardLayouts::colemakDHLetterRows);
    case KeyboardLayoutID::azerty:
        return std::make_unique<AlternativeLayoutProvider>(id, QStringLiteral("AZERTY"),
                                                           AlternativeKeyboardLayouts::azertyLetterRows);
    }
    // Reached only by an id outside the enumerators, such as a cast integer; callers still get a
    // non-null provider.
    return std::make_unique<QWERTYLayoutProvider>();
}

QList<KeyRow> QWERTYLayoutProvider::rows() const
{
    return KeyboardLayout::rows();
}

QList<KeyRow> AlternativeLayoutProvider::rows() const
{
    QList<KeyRow> all{KeyboardLayout::mediaRow(), KeyboardLayout::numberRow()};
    // Calling an empty std::function throws, so without a builder the letter rows are left out.
    // append() adds the built rows one by one rather than nesting them.
    if (m_letterRowsBuilder)
        all.append(m_letterRowsBuilder());
    all.append(KeyboardLayout::bottomRow());
    return all;
}
