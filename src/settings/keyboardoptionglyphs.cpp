/*
 * Works out which text a key tap adds under given modifier flags, using two fixed Option tables.
 * glyphs() looks a key up by its full identifier and then by its letter suffix; emittedGlyph()
 * uses that result while Option is held and otherwise reads the labels in the key's kind. A dead
 * key adds nothing by itself, and composedWithDeadKey() joins its accent to the character typed
 * next.
 */
#include "settings/keyboardoptionglyphs.h"

#include "settings/physicalkeycode.h"

#include <QHash>

namespace {

KeyboardOptionGlyphs g(const char16_t* option, const char16_t* optionShift, bool dead = false)
{
    return {QString::fromUtf16(option), QString::fromUtf16(optionShift), dead};
}

const QHash<QString, KeyboardOptionGlyphs>& byIdentifier()
{
    static const QHash<QString, KeyboardOptionGlyphs> table{
        {QStringLiteral("n.1"), g(u"\u00A1", u"\u2044")},
        {QStringLiteral("n.2"), g(u"\u2122", u"\u20AC")},
        {QStringLiteral("n.3"), g(u"\u00A3", u"\u2039")},
        {QStringLiteral("n.4"), g(u"\u00A2", u"\u203A")},
        {QStringLiteral("n.5"), g(u"\u221E", u"\uFB01")},
        {QStringLiteral("n.6"), g(u"\u00A7", u"\uFB02")},
        {QStringLiteral("n.7"), g(u"\u00B6", u"\u2021")},
        {QStringLiteral("n.8"), g(u"\u2022", u"\u00B0")},
        {QStringLiteral("n.9"), g(u"\u00AA", u"\u00B7")},
        {QStringLiteral("n.0"), g(u"\u00BA", u"\u201A")},
        {QStringLiteral("n.-"), g(u"\u2013", u"\u2014")},
        {QStringLiteral("n.="), g(u"\u2260", u"\u00B1")},
        {QStringLiteral("q.["), g(u"\u00AB", u"\u2039")},
        {QStringLiteral("q.]"), g(u"\u00BB", u"\u203A")},
        {QStringLiteral("q.\\"), g(u"\u00AB", u"\u2039")},
        {QStringLiteral("a.;"), g(u"\u2026", u"\u00DA")},
        {QStringLiteral("a.'"), g(u"\u00E6", u"\u00C6")},
        {QStringLiteral("z.,"), g(u"\u2264", u"\u00AF")},
        {QStringLiteral("z.."), g(u"\u2265", u"\u02D8")},
        {QStringLiteral("z./"), g(u"\u00F7", u"\u00BF")},
    };
    return table;
}

// Keys must be lower case, as physicalLetterSuffix() returns them. An accent flagged dead here
// also needs an entry in combiningMark(), or it composes with nothing.
const QHash<QChar, KeyboardOptionGlyphs>& byLetterSuffix()
{
    static const QHash<QChar, KeyboardOptionGlyphs> table{
        {u'q', g(u"\u0153", u"\u0152")},       {u'w', g(u"\u2211", u"\u201E")},
        {u'e', g(u"\u00B4", u"\u00B4", true)}, {u'r', g(u"\u00AE", u"\u2030")},
        {u't', g(u"\u2020", u"\u02C7")},       {u'y', g(u"\u00A5", u"\u00C1")},
        {u'u', g(u"\u00A8", u"\u00A8", true)}, {u'i', g(u"\u02C6", u"\u02C6", true)},
        {u'o', g(u"\u00F8", u"\u00D8")},       {u'p', g(u"\u03C0", u"\u220F")},
        {u'a', g(u"\u00E5", u"\u00C5")},       {u's', g(u"\u00DF", u"\u00CD")},
        {u'd', g(u"\u2202", u"\u00CE")},       {u'f', g(u"\u0192", u"\u00CF")},
        {u'g', g(u"\u00A9", u"\u00D3")},       {u'h', g(u"\u02D9", u"\u02D9", true)},
        {u'j', g(u"\u2206", u"\u00D4")},       {u'k', g(u"\u02DA", u"\u02DA", true)},
        {u'l', g(u"\u00AC", u"\u00D2")},       {u'z', g(u"\u03A9", u"\u00B8")},
        {u'x', g(u"\u2248", u"\u02DB")},       {u'c', g(u"\u00E7", u"\u00C7")},
        {u'v', g(u"\u221A", u"\u25CA")},       {u'b', g(u"\u222B", u"\u0131")},
        {u'n', g(u"\u02DC", u"\u02DC", true)}, {u'm', g(u"\u00B5", u"\u00C2")},
    };
    return table;
}

// The combining mark of each dead key's spacing accent.
std::optional<QChar> combiningMark(const QString& accent)
{
    static const QHash<QString, QChar> marks{
        {QStringLiteral("\u00B4"), QChar(0x0301)},   // acute
        {QStringLiteral("\u00A8"), QChar(0x0308)},   // diaeresis
        {QStringLiteral("\u02C6"), QChar(0x0302)},   // circumflex
        {QStringLiteral("\u02D9"), QChar(0x0307)},   // dot above
        {QStringLiteral("\u02DA"), QChar(0x030A)},   // ring above
        {QStringLiteral("\u02DC"), QChar(0x0303)},   // tilde
    };
    if (const auto it = marks.constFind(accent); it != marks.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace

// The accent is a spacing character, so it is first swapped for its combining mark, which is
// placed after the base letter and normalized to NFC. "´" with "e" becomes e + U+0301 and then the
// single é; with "q" there is no precomposed character, two code points remain and the result is
// none.
std::optional<QString> KeyboardOptionGlyphs::composedWithDeadKey(const QString& accent, const QString& next)
{
    const auto mark = combiningMark(accent);
    // The length test must run before at(0), which needs a non-empty string. Code points are
    // counted, not UTF-16 units, yet a letter outside the BMP still fails, because its first unit
    // is a surrogate and so no letter.
    if (!mark || next.toUcs4().size() != 1 || !next.at(0).isLetter())
        return std::nullopt;
    const QString composed = (next + *mark).normalized(QString::NormalizationForm_C);
    if (composed.toUcs4().size() != 1)
        return std::nullopt;
    return composed;
}

std::optional<KeyboardOptionGlyphs> KeyboardOptionGlyphs::glyphs(const KeyboardKey& key)
{
    const auto& ids = byIdentifier();
    // The full identifier has to come first: physicalLetterSuffix() strips trailing periods, so
    // "z..", the period key, would be taken for z and give Ω instead of ≥.
    if (const auto it = ids.constFind(key.id); it != ids.constEnd())
        return *it;
    const auto suffix = physicalLetterSuffix(key.id);
    if (!suffix)
        return std::nullopt;
    const auto& letters = byLetterSuffix();
    if (const auto it = letters.constFind(*suffix); it != letters.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<QString> KeyboardOptionGlyphs::emittedGlyph(const KeyboardKey& key, quint64 flags)
{
    const bool shift = flags & EventFlags::maskShift;
    // If Option is held but the key has no table entry, control falls through to the key's plain
    // or shifted text.
    if (flags & EventFlags::maskAlternate) {
        if (const auto found = glyphs(key)) {
            if (found->isDeadKey)
                return std::nullopt;
            if (shift && found->optionShift && !found->optionShift->isEmpty())
                return *found->optionShift;
            return found->option;
        }
    }
    if (const auto* v = key.kind.asVirtual()) {
        // An empty shift label is still the key's shifted text.
        if (shift && v->shiftLabel)
            return *v->shiftLabel;
        return v->label;
    }
    if (const auto* c = key.kind.asCharacter()) {
        // Unlike for a virtual key, an empty shift label counts as absent here and the plain text
        // is used.
        if (shift && c->shiftLabel && !c->shiftLabel->isEmpty())
            return *c->shiftLabel;
        return c->text;
    }
    return std::nullopt;
}
