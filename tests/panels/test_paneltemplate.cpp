/*
 * Builds panels from the built-in templates and checks them as plain data. The first test walks a
 * table of all templates and compares title, key count, row groups and fitted size, then makes the
 * same template twice to show that ids differ while the rest agrees. The second test picks single
 * keys by label and checks their frame, style and action, ending with group pruning. The helpers
 * work on copies or const references, so a panel under test changes only where a test passes it to
 * PanelEdits.
 */
#include "panelstest.h"

#include "panels/paneledits.h"
#include "panels/paneltemplate.h"

#include <QSet>

using namespace PanelActions;

namespace {

// Gathers the ids that a panel owns: its own, its buttons' and its groups'. References such as
// groupID and parentID are left out, since they repeat a group's id.
QSet<QUuid> allIDs(const CustomPanel& p)
{
    QSet<QUuid> ids{p.id};
    for (const PanelButton& b : p.buttons)
        ids.insert(b.id);
    for (const PanelGroup& g : p.groups)
        ids.insert(g.id);
    return ids;
}

// The panel with every id replaced by its position, to compare two makes of one template.
CustomPanel withPlainIDs(CustomPanel p)
{
    // Ids are numbered in the order they are first met, so the panel becomes 1 and its first group
    // 2. Two panels therefore compare equal only if their references also point at matching
    // places, not just if their counts agree. The number is size + 1, so no id turns into the null
    // QUuid.
    QHash<QUuid, QUuid> map;
    const auto plain = [&](const QUuid& id) {
        if (!map.contains(id))
            map.insert(id, QUuid(uint(map.size() + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        return map.value(id);
    };
    p.id = plain(p.id);
    for (PanelGroup& g : p.groups) {
        g.id = plain(g.id);
        if (g.parentID)
            g.parentID = plain(*g.parentID);
    }
    for (PanelButton& b : p.buttons) {
        b.id = plain(b.id);
        if (b.groupID)
            b.groupID = plain(*b.groupID);
    }
    return p;
}

// Returns the first button whose style name equals the label, or nullptr. The pointer leads into
// p.buttons, so the panel must outlive it and its button list must stay unmodified; callers keep
// each panel in a named local for that reason.
const PanelButton* labelled(const CustomPanel& p, const QString& label)
{
    for (const PanelButton& b : p.buttons)
        if (b.style.name == label)
            return &b;
    return nullptr;
}

} // namespace

TEST(PanelTemplates, EveryTemplateMakesGroupedRowsOfKeys)
{
    const struct
    {
        PanelTemplate which;
        const char* title;
        int keys;
        int rows;
        GridSize extent;
    } cases[] = {
        {PanelTemplate::empty, "Empty", 0, 0, {24, 12}},
        {PanelTemplate::keyboardANSI, "Keyboard - ANSI", 64, 5, {58, 20}},
        {PanelTemplate::keyboardAlphabetical, "Keyboard - Alphabetical", 30, 4, {36, 16}},
        {PanelTemplate::keyboardNumeric, "Keyboard - Numeric", 17, 5, {16, 20}},
        {PanelTemplate::arrows, "Arrows & Editing", 13, 4, {24, 16}},
        {PanelTemplate::media, "Media & System", 11, 2, {48, 8}},
        {PanelTemplate::shortcuts, "Shortcuts", 10, 2, {40, 8}},
    };
    // A template added to the enum without a row here fails at this line. It is an ASSERT because
    // the loop below uses the same index for both lists.
    ASSERT_EQ(allCases<PanelTemplate>().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(allCases<PanelTemplate>()[i], c.which);
        CustomPanel p = PanelTemplates::makePanel(c.which);
        EXPECT_EQ(p.name, QString::fromUtf8(c.title));
        EXPECT_EQ(PanelTemplates::title(c.which), p.name);
        EXPECT_EQ(p.kind, PanelKind::floating);
        EXPECT_TRUE(p.showInList);
        EXPECT_EQ(p.size, (GridSize{24, 12}));
        EXPECT_EQ(p.buttons.size(), c.keys);
        // There is one outer group plus one per row, so 5 rows give 6 groups, while a template
        // without rows has none.
        EXPECT_EQ(p.groups.size(), c.rows ? c.rows + 1 : 0);
        // Group 0 is the outer one, so row r sits at index r and the count starts at 1.
        for (int r = 1; r <= c.rows; ++r) {
            const PanelGroup& row = p.groups.at(r);
            EXPECT_EQ(row.name, u"Row "_s + QString::number(r));
            EXPECT_EQ(row.parentID, p.groups.first().id);
        }
        if (c.rows) {
            EXPECT_EQ(p.groups.first().name, p.name);
            EXPECT_EQ(p.groups.first().parentID, std::nullopt);
        }
        for (const PanelButton& b : p.buttons) {
            ASSERT_TRUE(b.groupID);
            EXPECT_NE(b.groupID, p.groups.first().id);
            // Rows are 4 grid units high and the division drops the remainder. A half-height key
            // at y = 18 gives 18 / 4 + 1 = 5 and so still belongs to "Row 5".
            EXPECT_EQ(p.group(*b.groupID)->name, u"Row "_s + QString::number(b.frame.y / 4 + 1))
                << b.style.name.toStdString();
        }

        // Fresh ids on every call, the same content otherwise.
        const CustomPanel again = PanelTemplates::makePanel(c.which);
        EXPECT_FALSE(allIDs(p).intersects(allIDs(again)));
        EXPECT_EQ(withPlainIDs(p), withPlainIDs(again));

        // This changes p, so it has to follow the comparison with the second panel, which still
        // has the default 24 by 12. The empty template keeps that size.
        PanelEdits::fitSize(p);
        EXPECT_EQ(p.size, c.extent);
    }
    EXPECT_EQ(fromRaw<PanelTemplate>(u"media"), PanelTemplate::media);
    EXPECT_EQ(fromRaw<PanelTemplate>(u"Media"), std::nullopt);
    EXPECT_EQ(fromRaw<PanelTemplate>(u""), std::nullopt);
}

TEST(PanelTemplates, KeysCarryTheirLabelsStylesAndActions)
{
    const CustomPanel ansi = PanelTemplates::makePanel(PanelTemplate::keyboardANSI);
    const PanelButton* backspace = labelled(ansi, u"⌫"_s);
    ASSERT_TRUE(backspace);
    // The frame reads x, y, width, height: 52 + 6 = 58, so this key ends at the right edge of the
    // 58-unit keyboard.
    EXPECT_EQ(backspace->frame, (GridRect{52, 0, 6, 4}));
    EXPECT_EQ(backspace->action, PanelAction(PressKeys{{KeyChord{51, 0}}}));
    EXPECT_EQ(backspace->style, (PanelButtonStyle{u"⌫"_s, PanelFontSize::large, std::nullopt, TextPosition::center,
                                                  std::nullopt, std::nullopt}));
    const PanelButton* q = labelled(ansi, u"q"_s);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->frame, (GridRect{6, 4, 4, 4}));
    EXPECT_EQ(q->action, PanelAction(PressKeys{{KeyChord{12, 0}}}));
    EXPECT_EQ(labelled(ansi, u"⇪"_s)->action, PanelAction(ToggleModifier{PanelModifier::capsLock}));
    // The arrow takes the lower half of the last row, from y = 18 to 20.
    EXPECT_EQ(labelled(ansi, u"◀"_s)->frame, (GridRect{46, 18, 4, 2}));
    EXPECT_EQ(labelled(ansi, u"▲"_s)->style.fontSize, PanelFontSize::small);
    EXPECT_EQ(labelled(ansi, u"\\"_s)->action, PanelAction(PressKeys{{KeyChord{42, 0}}}));

    const CustomPanel numeric = PanelTemplates::makePanel(PanelTemplate::keyboardNumeric);
    EXPECT_EQ(labelled(numeric, u"−"_s)->action, PanelAction(PressKeys{{KeyChord{78, 0}}}));
    EXPECT_EQ(labelled(numeric, u"⏎"_s)->frame, (GridRect{8, 16, 8, 4}));

    const CustomPanel media = PanelTemplates::makePanel(PanelTemplate::media);
    const PanelButton* play = labelled(media, u"Play / pause"_s);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->style.symbol, u"playpause.fill"_s);
    EXPECT_EQ(play->action, PanelAction(SendSystemEvent{SystemEvent::playPause}));
    EXPECT_EQ(play->frame, (GridRect{8, 4, 8, 4}));

    const CustomPanel shortcuts = PanelTemplates::makePanel(PanelTemplate::shortcuts);
    EXPECT_EQ(labelled(shortcuts, u"Redo"_s)->action, PanelAction(PressKeys{{KeyChord{6, 0x120000}}}));

    const CustomPanel arrows = PanelTemplates::makePanel(PanelTemplate::arrows);
    const PanelButton* enter = labelled(arrows, u"⏎"_s);
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->frame, (GridRect{0, 12, 24, 4}));
    // The last row's group holds only ⏎; pruning dissolves it into the outer group.
    CustomPanel pruned = arrows;
    PanelEdits::pruneGroups(pruned);
    // Four rows and the outer group make 5 groups, and losing the last row's leaves 4. Button ids
    // survive pruning, so the key can be found again by the id taken from the unpruned panel.
    EXPECT_EQ(pruned.groups.size(), 4);
    EXPECT_EQ(pruned.button(enter->id)->groupID, arrows.groups.first().id);
}
