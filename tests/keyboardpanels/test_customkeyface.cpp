/*
 * Checks how custom keys, group backdrops and symbols look, without any widget. Sizes, colours and
 * names come from a face built out of a style and a fixed palette and are compared with worked
 * values, while the drawing tests paint into a transparent QImage and read its pixels back. The
 * palette gives its roles different colours, so picking the wrong role fails a comparison.
 */
#include "keyboard/panels/colorhexstring.h"
#include "keyboard/panels/customkeyface.h"
#include "keyboard/panels/groupbackdrop.h"
#include "keyboard/symbolglyphs.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

DesignTokens::ThemePalette testTheme()
{
    DesignTokens::ThemePalette theme;
    theme.keyFill = QColor(0xEE, 0xEE, 0xEE);
    theme.keyPressedFill = QColor(0x99, 0x99, 0x99);
    theme.ink = QColor(0x11, 0x11, 0x11);
    theme.accent = QColor(0xFF, 0x00, 0x00);
    theme.focusAccent = QColor(0x00, 0x00, 0xFF);
    theme.accentSoft = QColor(0xFF, 0xCC, 0xCC);
    return theme;
}

// Symbol, scales, state flags and custom colours keep their defaults, so a test sets just what it
// studies.
CustomKeyFace face(const QString& name, PanelFontSize size = PanelFontSize::medium)
{
    CustomKeyFace f;
    f.style.name = name;
    f.style.fontSize = size;
    f.theme = testTheme();
    return f;
}

} // namespace

TEST(ColorHexString, ReadsOnlyHashAndSixHexDigits)
{
    // Blanks and tabs around the text are ignored and the digits may be of either case: 1A is 26,
    // 2b is 43 and 3C is 60. The colour is opaque.
    const auto colour = colorFromHexString(u" \t#1A2b3C \t"_s);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->red(), 26);
    EXPECT_EQ(colour->green(), 43);
    EXPECT_EQ(colour->blue(), 60);
    EXPECT_EQ(colour->alpha(), 255);

    // Near misses of the accepted form. A trailing newline is refused although spaces and tabs are
    // not, and the signed texts have six characters after the hash, so a length check followed by
    // a number parser that takes signs would let them through.
    for (const QString& text : {u"1A2b3C"_s, u"#1A2b3"_s, u"#1A2b3C4D"_s, u"#1A2g3C"_s, u""_s, u"#"_s, u"red"_s,
                                u"#1A2b3C\n"_s, u"#-1A2b3"_s, u"#+1A2b3"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(colorFromHexString(text).has_value());
    }
    EXPECT_FALSE(colorFromHexString(std::nullopt).has_value());
}

TEST(CustomKeyFace, LabelSizeFollowsTheLabelLengthTheKeyAndTheStyle)
{
    struct Case
    {
        QString name;
        std::optional<QString> symbol;
        PanelFontSize size;
        QSizeF box;
        double scale;
        double fontScale;
        double expected;
    };
    // In the first case the shorter side allows 40 × 0.76 = 30.4 but the style gives 14 × 19.5 /
    // 17, about 16.1, so the style wins. In the second the style gives about 32.1 and the box
    // 22.8, so the box wins. Scales of 0.5 and 2 cancel out, leaving 11 × 16.4 / 17. An 8 × 8 box
    // would allow 6.08, which the floor raises to 8.
    const QList<Case> cases{
        // Short labels: min(box × 0.76, base × 19.5 / 17).
        {u"A"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        {u"OK"_s, {}, PanelFontSize::xxxLarge, {30, 30}, 1, 1, 30 * 0.76},
        // Words: min(box × 0.56, base × 16.4 / 17), with the scales applied to the style's size.
        {u"Hello"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 16.4 / 17},
        {u"Hello"_s, {}, PanelFontSize::small, {200, 100}, 0.5, 2, 11 * 16.4 / 17},
        // Never under 8 points.
        {u"A"_s, {}, PanelFontSize::medium, {8, 8}, 1, 1, 8},
        {u"Hello"_s, {}, PanelFontSize::small, {60, 40}, 0.1, 1, 8},
        // An empty name is sized as the one-character placeholder.
        {u""_s, u"star"_s, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        // Characters as a reader sees them: two emoji, two with skin tones, two flags or two
        // letters with combining accents are a short label; three such letters are a word.
        {u"😀😀"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        {u"👍🏽👋🏿"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        {u"🇫🇷🇩🇪"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        {u"e\u0301o\u0308"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 19.5 / 17},
        {u"e\u0301o\u0308a"_s, {}, PanelFontSize::medium, {60, 40}, 1, 1, 14 * 16.4 / 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CustomKeyFace f = face(c.name, c.size);
        f.style.symbol = c.symbol;
        f.scale = c.scale;
        f.fontScale = c.fontScale;
        EXPECT_NEAR(f.pointSize(c.box), c.expected, 1e-9);
    }

    for (const auto& [size, points] : {std::pair{PanelFontSize::small, 11.0}, {PanelFontSize::medium, 14.0},
                                       {PanelFontSize::large, 17.0}, {PanelFontSize::xLarge, 20.0},
                                       {PanelFontSize::xxLarge, 24.0}, {PanelFontSize::xxxLarge, 28.0}})
        EXPECT_EQ(CustomKeyFace::basePointSize(size), points);
}

TEST(CustomKeyFace, SymbolBesideANameStepsBack)
{
    CustomKeyFace withName = face(u"Mail"_s);
    withName.style.symbol = u"envelope"_s;
    // Mail is sized as a word, about 13.5 points, so the symbol next to it gets about 11.5.
    EXPECT_NEAR(withName.symbolPointSize({60, 40}), 0.85 * withName.pointSize({60, 40}), 1e-9);

    CustomKeyFace alone = face(u""_s);
    alone.style.symbol = u"envelope"_s;
    // With no name there is nothing to step back for: the symbol takes the full short-label size,
    // about 16.1 points.
    EXPECT_NEAR(alone.symbolPointSize({60, 40}), 14 * 19.5 / 17, 1e-9);
}

TEST(CustomKeyFace, FillAndOutlineFollowTheStateInOrder)
{
    const auto theme = testTheme();
    struct Case
    {
        const char* what;
        std::function<void(CustomKeyFace&)> set;
        QColor fill;
        QColor outline;
        double width;
    };
    QColor hoveredCustom(0x12, 0x34, 0x56);
    // Hovering shows in the alpha of the key's own colour. The expected value goes through
    // setAlphaF as well, so that rounding of the stored alpha cannot break the exact comparison
    // below.
    hoveredCustom.setAlphaF(0.85f);
    QColor faintInk = theme.ink;
    faintInk.setAlphaF(0.35f);
    // Fill and outline are chosen separately. For the fill, pressed beats highlighted, and
    // highlighted beats the key's own colour; an unreadable colour counts as none. For the
    // outline, selected beats highlighted, and the bold theme beats edged. Hence a key both
    // pressed and highlighted has the pressed fill but keeps the focus outline.
    const QList<Case> cases{
        {"resting", [](CustomKeyFace&) {}, theme.keyFill, Qt::transparent, 0},
        {"own colour, hovering", [](CustomKeyFace& f) { f.style.buttonColorHex = u"#123456"_s; f.hovering = true; },
         hoveredCustom, Qt::transparent, 0},
        {"unreadable colour", [](CustomKeyFace& f) { f.style.buttonColorHex = u"blue"_s; }, theme.keyFill,
         Qt::transparent, 0},
        {"pressed and highlighted", [](CustomKeyFace& f) { f.pressed = true; f.highlighted = true; },
         theme.keyPressedFill, theme.focusAccent, 2.5},
        {"highlighted", [](CustomKeyFace& f) { f.highlighted = true; f.style.buttonColorHex = u"#123456"_s; },
         theme.accentSoft, theme.focusAccent, 2.5},
        {"selected over highlighted", [](CustomKeyFace& f) { f.selected = true; f.highlighted = true; },
         theme.accentSoft, theme.accent, 2.5},
        {"bold theme", [](CustomKeyFace& f) { f.theme.boldOutline = true; f.edged = true; }, theme.keyFill, theme.ink,
         1.5},
        {"edged", [](CustomKeyFace& f) { f.edged = true; }, theme.keyFill, faintInk, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new face for each case keeps the flags set by one from leaking into the next.
        CustomKeyFace f = face(u"k"_s);
        c.set(f);
        EXPECT_EQ(f.fill(), c.fill);
        EXPECT_EQ(f.outline().colour, c.outline);
        EXPECT_EQ(f.outline().width, c.width);
    }

    CustomKeyFace coloured = face(u"k"_s);
    EXPECT_EQ(coloured.contentColour(), theme.ink);
    coloured.style.fontColorHex = u"#00FF00"_s;
    EXPECT_EQ(coloured.contentColour(), QColor(0, 255, 0));
}

TEST(CustomKeyFace, AccessibleNameFallsBackToTheSymbolThenCustomKey)
{
    PanelButtonStyle style;
    EXPECT_EQ(CustomKeyFace::accessibleName(style), u"Custom key"_s);
    // A symbol that is set but empty counts as no symbol, so the name still falls back to the
    // fixed text.
    style.symbol = u""_s;
    EXPECT_EQ(CustomKeyFace::accessibleName(style), u"Custom key"_s);
    style.symbol = u"star"_s;
    EXPECT_EQ(CustomKeyFace::accessibleName(style), u"star"_s);
    style.name = u"Fav"_s;
    EXPECT_EQ(CustomKeyFace::accessibleName(style), u"Fav"_s);
}

TEST(CustomKeyFace, BlankKeyDrawsItsFillAndNothingElse)
{
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    CustomKeyFace blank = face(u""_s);
    blank.style.buttonColorHex = u"#204060"_s;
    {
        // The block ends the painter before the pixels are read and before a second painter opens
        // on the same image.
        QPainter painter(&image);
        blank.draw(painter, QRectF(0, 0, 60, 40));
    }
    QSet<QRgb> colours;
    // Samples the middle 40 × 20 pixels, clear of whatever the border does. A set with one colour
    // proves that no placeholder or glyph was drawn there.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 50; ++x)
            colours.insert(image.pixel(x, y));
    EXPECT_EQ(colours, QSet<QRgb>{qRgb(0x20, 0x40, 0x60)});

    // A label is drawn in the content colour over the fill.
    CustomKeyFace labelled = blank;
    labelled.style.name = u"W"_s;
    labelled.style.fontColorHex = u"#FFFFFF"_s;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        labelled.draw(painter, QRectF(0, 0, 60, 40));
    }
    // One pure white pixel is enough. Smoothed glyph edges blend with the fill, so counting pixels
    // or naming a position would tie the test to the font.
    bool white = false;
    for (int y = 0; y < 40 && !white; ++y)
        for (int x = 0; x < 60 && !white; ++x)
            white = image.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

TEST(GroupBackdrop, TagOnlyWithASelectAction)
{
    PanelGroup group{QUuid::fromString(u"b0000000-0000-4000-8000-00000000000a"_s), u""_s, u"#FF0000"_s, std::nullopt};
    GroupBackdrop plain{group, QRectF(10, 30, 100, 40), Qt::red, {}};
    EXPECT_FALSE(plain.hasTag());
    EXPECT_TRUE(plain.tagRect().isNull());

    GroupBackdrop tagged = plain;
    tagged.onSelect = [] {};
    // An empty group name shows as Group on the tag, while the accessible name simply appends the
    // name and so ends in a space.
    EXPECT_EQ(tagged.tagText(), u"Group"_s);
    EXPECT_EQ(tagged.tagAccessibleName(), u"Select group "_s);
    // The identifier carries the UUID in upper case and without braces, although it was given in
    // lower case.
    EXPECT_EQ(tagged.tagDwellID(), u"panel-editor-group-B0000000-0000-4000-8000-00000000000A"_s);
    // The tag starts at the left edge of the backdrop, 20 above its top: 30 - 20 = 10.
    EXPECT_EQ(tagged.tagRect().topLeft(), QPointF(10, 10));

    // Tinted 0.18 inside; the 1.5-wide outline straddles the edge and never reaches past 0.75.
    QImage image(140, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        plain.draw(painter);
    }
    // 0.18 × 255 is 45.9, so the alpha is 46. This pixel is well inside, where the outline adds
    // nothing.
    EXPECT_EQ(qAlpha(image.pixel(60, 50)), qRound(0.18 * 255));
    EXPECT_EQ(qRed(image.pixel(60, 50)), 255);
    // The rectangle runs from x = 10 to 110, so the outline spans 9.25 to 10.75 on the left and
    // 109.25 to 110.75 on the right. Pixel 8 ends at 9 and pixel 111 starts at 111, both
    // untouched, while pixel 10 gets outline over the tint.
    EXPECT_EQ(qAlpha(image.pixel(8, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(111, 50)), 0);
    EXPECT_GT(qAlpha(image.pixel(10, 50)), qRound(0.18 * 255));
}

TEST(SymbolGlyphs, DrawsEverySymbolKeysAndTheEditorName)
{
    // The key look picker's choices, the media keys, the floating page and the editor's tools.
    const QStringList names{
        u"envelope"_s, u"at"_s, u"person"_s, u"house"_s, u"phone"_s, u"message"_s, u"arrow.up"_s, u"arrow.down"_s,
        u"arrow.left"_s, u"arrow.right"_s, u"arrow.up.to.line"_s, u"arrow.down.to.line"_s, u"scroll"_s,
        u"doc.on.doc"_s, u"doc.on.clipboard"_s, u"scissors"_s, u"arrow.uturn.backward"_s, u"magnifyingglass"_s,
        u"speaker.wave.2"_s, u"speaker.slash"_s, u"sun.max"_s, u"play.fill"_s, u"pause.fill"_s, u"forward.fill"_s,
        u"backward.fill"_s, u"camera"_s, u"globe"_s, u"safari"_s, u"heart"_s, u"star"_s, u"hand.thumbsup"_s,
        u"checkmark"_s, u"xmark"_s, u"plus"_s, u"minus"_s, u"keyboard"_s, u"mic"_s, u"bolt"_s, u"lightbulb"_s,
        u"bell"_s,
        u"sun.min"_s, u"rectangle.3.group"_s, u"camera.viewfinder"_s, u"playpause.fill"_s, u"speaker.slash.fill"_s,
        u"speaker.wave.1.fill"_s, u"speaker.wave.3.fill"_s,
        u"chevron.left"_s, u"square.grid.2x2"_s,
        u"arrow.down.right.square"_s, u"arrow.up.left.square"_s, u"square.dashed"_s, u"square.on.square.dashed"_s,
        u"plus.square"_s, u"checkmark.rectangle.stack"_s, u"arrow.uturn.forward"_s, u"arrow.up.and.down"_s,
        u"arrow.left.and.right"_s, u"align.horizontal.left"_s, u"align.horizontal.center"_s,
        u"align.horizontal.right"_s, u"align.vertical.top"_s, u"align.vertical.center"_s, u"align.vertical.bottom"_s,
        u"trash"_s, u"checklist"_s, u"info"_s, u"minus.circle"_s, u"circle.lefthalf.filled"_s, u"lock.fill"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolGlyphs::isKnown(name));
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            SymbolGlyphs::draw(painter, name, QRectF(0, 0, 32, 32), 24, Qt::black);
        }
        int inked = 0;
        // Counts pixels that are more than half opaque. A name can be known and still draw
        // nothing, so at least nine such pixels out of 1024 are required as well.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(inked, 8);
    }
    EXPECT_FALSE(SymbolGlyphs::isKnown(u"no.such.symbol"_s));
}
