/*
 * Turns a key and the state around it into a label, sizes, colours and a repeat decision, keeping
 * no state of its own. A caller swaps in the function-layer twin first and then asks for the
 * label, so the option and shift rules work on the key that shows. The size functions that take
 * `d` share one pattern: a fraction of `d`, capped by a limit that grows with the panel, then
 * raised to a fixed floor. Colours and outline come from ranked states in which the first match
 * wins, and two finished looks can be mixed for a transition.
 */
#include "keyboard/keyface.h"

#include "settings/keyboardlayoutprovider.h"
#include "settings/keyboardoptionglyphs.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace KeyFace {

namespace {

bool isSingleLowercaseLetter(const QString& label)
{
    if (characterCount(label) != 1)
        return false;
    // Read as a full code point, because a letter outside the basic plane takes two QChars. Only
    // the first one is tested, so a letter with a combining accent still counts.
    const uint scalar = label.toUcs4().value(0);
    return QChar::isLetter(scalar) && QChar::isLower(scalar);
}

std::optional<QString> kindShiftLabel(const KeyboardKey& k)
{
    // Character keys keep the shifted label on the key itself, virtual keys inside their kind. Any
    // other kind gives nothing, and its label then ignores shift.
    if (k.kind.asCharacter())
        return k.shiftLabel;
    if (const auto* v = k.kind.asVirtual())
        return v->shiftLabel;
    return std::nullopt;
}

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.26 becomes
    // 0.13.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

int characterCount(const QString& text)
{
    // Counts what a reader sees as characters, so a letter with combining accents or an emoji of
    // several code points is 1. Empty text gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

KeyboardKey displayedKey(const KeyboardKey& key, bool functionLayerActive, const KeyboardLayoutProvider& layout)
{
    if (!functionLayerActive)
        return key;
    // A key without a twin keeps its own face.
    return layout.functionLayerKey(key).value_or(key);
}

QString displayLabel(const KeyboardKey& k, const LabelState& state)
{
    // Option outranks shift, caps lock and the preview. With shift also latched, a missing or
    // empty option-shift glyph falls back to the plain option glyph; a key with no glyphs at all
    // goes on to the rules below.
    if (state.optionLatched) {
        if (const auto glyphs = KeyboardOptionGlyphs::glyphs(k)) {
            if (state.shiftLatched && glyphs->optionShift && !glyphs->optionShift->isEmpty())
                return *glyphs->optionShift;
            return glyphs->option;
        }
    }
    const bool singleLower = isSingleLowercaseLetter(k.label);
    // Caps lock lifts only single lowercase letters: "a" takes its shift label, while "1" does so
    // only under shift.
    const bool shifted = state.shiftLatched || (state.capsLockOn && singleLower);
    const bool preview = state.autoCapitalizePreview && !state.autoShiftSentenceStartDismissed
                         && !state.shiftLatched && !state.capsLockOn;
    const auto shiftLabel = kindShiftLabel(k);
    if (((preview && singleLower) || shifted) && shiftLabel && !shiftLabel->isEmpty())
        return *shiftLabel;
    return k.label;
}

bool isOptionDeadKeyHighlighted(const KeyboardKey& displayed, const LabelState& state)
{
    if (!state.optionLatched)
        return false;
    const auto glyphs = KeyboardOptionGlyphs::glyphs(displayed);
    return glyphs && glyphs->isDeadKey;
}

double baseDimension(double keyWidth, double keyHeight)
{
    // The floor of 1 keeps the sizes derived from it positive for a cell without area.
    return std::max(std::min(keyWidth, keyHeight), 1.0);
}

double cornerRadius(double d, double panelScale)
{
    // At panel scale 1, d = 40 gives 12, and d = 50 would give 15 but is capped at 12.5.
    return std::max(2.5, std::min(0.3 * d, 12.5 * panelScale));
}

double glyphSize(const QString& label, double d, double panelScale, double themeFontScale)
{
    const int n = characterCount(label);
    // With both scales at 1, "a" is 19.5 in a cell of 40, but in a cell of 20 the cap of 0.76 * 20
    // = 15.2 takes over.
    const double base = panelScale * (n < 3 ? 19.5 : 16.4) * themeFontScale;
    const double cap = d * (n <= 2 ? 0.76 : 0.56);
    return std::max(8.0, std::min(base, cap));
}

double minimumLabelScale(const QString& label)
{
    return characterCount(label) < 3 ? 0.82 : 0.5;
}

double labelPadding(double d, double panelScale)
{
    return std::max(1.0, std::min(0.08 * d, 2.4 * panelScale));
}

double symbolSize(double d, double panelScale, double themeFontScale)
{
    return std::max(9.0, std::min(0.78 * d, panelScale * 21 * themeFontScale));
}

double lockBadgeSize(double d, double panelScale)
{
    return std::max(5.0, std::min(0.3 * d, 10 * panelScale));
}

double lockBadgePadding(double d, double panelScale)
{
    return std::max(2.0, std::min(0.16 * d, 5.5 * panelScale));
}

double ledgeDrop(double d, double panelScale)
{
    return std::max(1.5, std::min(0.08 * d, 3 * panelScale));
}

Style style(const DesignTokens::ThemePalette& palette, const ColourState& s, double d, double panelScale)
{
    Style out;
    // Locked is tested before latched because both flags can be set at once.
    if (s.pressed)
        out.fill = palette.keyPressedFill;
    else if (s.modifierLocked)
        out.fill = withOpacity(palette.accentSoft, 0.45);
    else if (s.modifierLatched)
        out.fill = withOpacity(palette.accentSoft, 0.26);
    else if (s.functionKeyLit)
        out.fill = withOpacity(palette.accentSoft, 0.32);
    else if (s.scanHighlighted)
        out.fill = palette.accentSoft;
    else if (s.hovering)
        out.fill = withOpacity(palette.keyPressedFill, 0.55);
    else
        out.fill = palette.keyFill;

    // Ranked apart from the fill: a dead key changes only the outline, and a press does not affect
    // it.
    if (s.optionDeadKey)
        out.stroke = palette.trafficOchre;
    else if (s.modifierLocked || s.modifierLatched || s.functionKeyLit)
        out.stroke = palette.accent;
    else if (s.scanHighlighted)
        out.stroke = palette.focusAccent;
    else if (s.hovering)
        out.stroke = palette.boldOutline ? palette.ink : withOpacity(palette.ink, 0.24);
    else
        out.stroke = palette.boldOutline ? palette.ink : QColor(Qt::transparent);

    // The scan highlight's width wins over a latched (not locked) modifier.
    if (s.optionDeadKey)
        out.strokeWidth = 2;
    else if (s.modifierLocked)
        out.strokeWidth = 2.5;
    else if (s.functionKeyLit)
        out.strokeWidth = 2;
    else if (s.scanHighlighted)
        out.strokeWidth = s.increaseContrast ? 4.5 : 3;
    else if (s.modifierLatched)
        out.strokeWidth = 2;
    else {
        // Hovering only ever widens the line. Under a bold theme at panel scale 0.7 the base is
        // 1.12 and rises to 1.4; at scale 1 it stays 1.6.
        const double base = palette.boldOutline ? std::max(1.6 * panelScale, 1.0) : 0.0;
        out.strokeWidth = s.hovering ? std::max(base, 1.4) : base;
    }

    if (s.modifierLocked)
        out.scale = 1.015;
    else if (s.hovering && !s.pressed)
        out.scale = 1.01;

    out.ledgeVisible = palette.boldOutline;
    // A press brings the offset to 0 but leaves the ledge visible, so whoever reserves room for it
    // by visibility keeps the face the same height.
    out.ledgeOffset = (palette.boldOutline && !s.pressed) ? ledgeDrop(d, panelScale) : 0.0;
    return out;
}

Style blend(const Style& from, const Style& to, double t)
{
    // Progress outside 0 ... 1 is clamped to an end, which is returned exactly.
    if (t >= 1.0)
        return to;
    if (t <= 0.0)
        return from;
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    // Starting from the target means the ledge fields switch at once; only colours, stroke width
    // and scale are mixed.
    Style out = to;
    out.fill = mix(from.fill, to.fill);
    // A clear outline fades in from the target colour rather than from transparent black.
    const QColor strokeFrom = from.stroke.alpha() == 0 ? QColor(to.stroke.red(), to.stroke.green(), to.stroke.blue(), 0) : from.stroke;
    out.stroke = mix(strokeFrom, to.stroke);
    out.strokeWidth = from.strokeWidth + (to.strokeWidth - from.strokeWidth) * t;
    out.scale = from.scale + (to.scale - from.scale) * t;
    return out;
}

bool repeats(const KeyKind& kind)
{
    // Letter keys post their physical key code (a virtual key carrying its shifted letter) and
    // repeat like the character keys they stand for; function keys carry no shift label.
    if (const auto* v = kind.asVirtual())
        return v->shiftLabel.has_value();
    switch (kind.kind()) {
    case KeyKind::Case::character:
    case KeyKind::Case::arrow:
    case KeyKind::Case::space:
    case KeyKind::Case::deleteKey:
        return true;
    default:
        return false;
    }
}

} // namespace KeyFace
