#pragma once

#include "settings/designtokens.h"
#include "settings/keyboardkey.h"

#include <QColor>
#include <QString>

class KeyboardLayoutProvider;

// How one key looks, decided from the key and the state around it, without drawing anything.
namespace KeyFace {

// The latches and layers that change a key's label.
struct LabelState
{
    bool shiftLatched = false;
    bool capsLockOn = false;
    bool optionLatched = false;
    bool autoCapitalizePreview = false;
    bool autoShiftSentenceStartDismissed = false;
};

// The states that change a key's colours.
struct ColourState
{
    bool pressed = false;
    bool hovering = false;
    bool modifierLocked = false;
    bool modifierLatched = false;
    bool functionKeyLit = false;
    bool scanHighlighted = false;
    bool optionDeadKey = false;
    bool increaseContrast = false;
    friend bool operator==(const ColourState&, const ColourState&) = default;
};

struct Style
{
    QColor fill;
    QColor stroke;
    double strokeWidth = 0;
    double scale = 1.0;         // about the key's centre
    double ledgeOffset = 0;     // downwards, under bold themes
    bool ledgeVisible = false;
};

// The key whose face shows: its function-layer twin while that layer is on.
[[nodiscard]] KeyboardKey displayedKey(const KeyboardKey& key, bool functionLayerActive,
                                       const KeyboardLayoutProvider& layout);
[[nodiscard]] QString displayLabel(const KeyboardKey& displayed, const LabelState& state);
[[nodiscard]] bool isOptionDeadKeyHighlighted(const KeyboardKey& displayed, const LabelState& state);

// Metrics from the cell size.
[[nodiscard]] double baseDimension(double keyWidth, double keyHeight);
[[nodiscard]] double cornerRadius(double d, double panelScale);
[[nodiscard]] double glyphSize(const QString& label, double d, double panelScale, double themeFontScale);
[[nodiscard]] double labelPadding(double d, double panelScale);
[[nodiscard]] double symbolSize(double d, double panelScale, double themeFontScale);
[[nodiscard]] double lockBadgeSize(double d, double panelScale);
[[nodiscard]] double lockBadgePadding(double d, double panelScale);
[[nodiscard]] double ledgeDrop(double d, double panelScale);
// The smallest fraction of its size the label may shrink to.
[[nodiscard]] double minimumLabelScale(const QString& label);

[[nodiscard]] Style style(const DesignTokens::ThemePalette& palette, const ColourState& state, double d,
                          double panelScale);

// The look part-way (0 ... 1) from `from` to `to`, for the short hover transition.
[[nodiscard]] Style blend(const Style& from, const Style& to, double progress);

// Whether a held mouse button repeats the key.
[[nodiscard]] bool repeats(const KeyKind& kind);

[[nodiscard]] int characterCount(const QString& text);

} // namespace KeyFace
