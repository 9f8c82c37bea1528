/*
 * Checks key placement in the keyboard grid and the life of the chips in the suggestion row, with
 * a RecordingSession in place of the controller. The usual path is to fill the session's offer,
 * publish it, and then read the chips or click them and compare the session's log. Since the row
 * reuses chips from one offer to the next, several tests look for leftovers of the old item on the
 * new one: tooltip, hover, width or painted text. Tests that count paints also need an exposed
 * window and a turn of the event loop.
 */
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyview.h"
#include "keyboard/predictionrowview.h"
#include "keyboard/suggestionchipview.h"
#include "recordingsession.h"
#include "settings/designtokens.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Id, label and typed character are the same text, so a key can be looked up and recognised in the
// log by one string. The width is a share of its row, not pixels.
KeyboardKey letterKey(const QString& id, double width = 1.0)
{
    KeyboardKey key;
    key.id = id;
    key.label = id;
    key.width = width;
    key.kind = KeyKind::character(id);
    return key;
}

// A new id on each call keeps inserts apart even when their triggers match. The trigger is the
// chip's text, and the expansion shows up in its tooltip.
TextInsert insert(const QString& trigger)
{
    TextInsert t;
    t.id = QUuid::createUuid();
    t.trigger = trigger;
    t.expansion = trigger + QStringLiteral(" expanded");
    return t;
}

} // namespace

TEST(KeyboardGrid, GivenRowsAreShownWithOffsetAndProportionalWidths)
{
    RecordingSession session;
    KeyRow row;
    for (int i = 0; i < 10; ++i)
        row.append(letterKey(QString::number(i)));
    // The last argument is the index of the first row, so the two rows report 2 and 3 rather than
    // 0 and 1.
    KeyboardGridView grid(session, QList<KeyRow>{row, {letterKey(QStringLiteral("wide"), 1.5), letterKey(QStringLiteral("x"), 13.5)}}, 2);
    grid.resize(400, 100);
    grid.show();

    ASSERT_EQ(grid.keyViews().size(), 12);
    const KeyView* first = grid.keyView(QStringLiteral("0"));
    EXPECT_EQ(first->rowIndex(), 2);
    EXPECT_EQ(first->columnIndex(), 0);
    EXPECT_EQ(grid.keyView(QStringLiteral("x"))->rowIndex(), 3);
    EXPECT_EQ(grid.keyView(QStringLiteral("x"))->columnIndex(), 1);
    // (400 - 9 x 4.8) / 10 = 35.68 per key; rows of (100 - 4.6) / 2 = 47.7.
    EXPECT_NEAR(first->width(), 35.68, 1.0);
    EXPECT_NEAR(first->height(), 47.7, 1.0);
    // Widths are shared out within a row. This one has a single gap and 1.5 + 13.5 = 15 units, so
    // the key gets 395.2 x 1.5 / 15 = 39.52, the tenth written here.
    EXPECT_NEAR(grid.keyView(QStringLiteral("wide"))->width(), (400 - 4.8) / 10, 1.0);
    // The last key ends at the right edge.
    const KeyView* last = grid.keyView(QStringLiteral("9"));
    // QRect's right is x + width - 1, so one is added to get the actual edge.
    EXPECT_NEAR(last->geometry().right() + 1, 400, 1.0);

    // A tap goes to the session with this key.
    QTest::mousePress(grid.keyView(QStringLiteral("x")), Qt::LeftButton);
    // The mouse is pressed but not released, so the tap has to be reported on the press.
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("tap:x")});
}

TEST(KeyboardGrid, ActiveLayoutByDefaultAndNothingForNoRows)
{
    RecordingSession session;
    KeyboardGridView grid(session);
    grid.resize(760, 240);
    EXPECT_NE(grid.keyView(QStringLiteral("q.q")), nullptr);
    // The arrow cluster's cell is the chrome's; no KeyView stands in for it.
    EXPECT_EQ(grid.keyView(QStringLiteral("b.arrows")), nullptr);

    int clusters = 0;
    // The factory arrives after the grid has been built, and the count is read with no event loop
    // run between, so setting it must fill the cluster's cell at once, and once only. The returned
    // widget belongs to the parent passed in.
    grid.setArrowClusterFactory([&clusters](const KeyboardKey&, int, int, QWidget* parent) {
        ++clusters;
        return new QWidget(parent);
    });
    EXPECT_EQ(clusters, 1);

    // An empty list is not the same as leaving the rows out: it gives a grid without keys instead
    // of the active layout.
    KeyboardGridView empty(session, QList<KeyRow>{}, 0);
    empty.resize(100, 100);
    EXPECT_TRUE(empty.keyViews().isEmpty());
}

TEST(SuggestionRow, ComposeKeepsCorrectionsAndInsertsAndFillsToNine)
{
    SuggestionOffer offer;
    // Two corrections and three inserts take five of the nine places, which leaves four for the
    // ten words. The result is corrections at 0 and 1, inserts at 2 to 4, and w0 to w3 at 5 to 8.
    offer.corrections = {{QStringLiteral("teh"), QStringLiteral("the"), 1}, {QStringLiteral("teh"), QStringLiteral("ten"), 1}};
    offer.inserts = {insert(QStringLiteral("te1")), insert(QStringLiteral("te2")), insert(QStringLiteral("te3"))};
    for (int i = 0; i < 10; ++i)
        offer.words << QStringLiteral("w%1").arg(i);
    const QList<SuggestionChipItem> items = composeSuggestionRow(offer);
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0].kind, SuggestionChipItem::Kind::correction);
    EXPECT_EQ(items[1].correction.correction, QStringLiteral("ten"));
    EXPECT_EQ(items[4].insert.trigger, QStringLiteral("te3"));
    EXPECT_EQ(items[5].word, QStringLiteral("w0"));
    EXPECT_EQ(items[8].word, QStringLiteral("w3"));

    // Nine or more corrections and inserts leave no room for words, and none is dropped.
    for (int i = 0; i < 8; ++i)
        offer.corrections.append({QStringLiteral("x"), QStringLiteral("c%1").arg(i), 1});
    // Ten corrections and three inserts make 13, more than the usual nine. That the last item is
    // an insert shows that no word was added behind them.
    const QList<SuggestionChipItem> full = composeSuggestionRow(offer);
    EXPECT_EQ(full.size(), 13);
    EXPECT_EQ(full.last().kind, SuggestionChipItem::Kind::insert);
}

TEST(SuggestionRow, ChipsAcceptBlockAndShowPlaceholder)
{
    RecordingSession session;
    PredictionRowView row(session);
    row.resize(600, 40);
    EXPECT_TRUE(row.showsPlaceholder());
    auto* placeholder = row.findChild<SuggestionChipView*>(QStringLiteral("suggest-placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QStringLiteral("\u2014"));
    // The placeholder is a chip view as well and can be activated, but it has no item to accept,
    // so nothing may reach the session.
    placeholder->activate();
    EXPECT_TRUE(session.calls.isEmpty());

    session.capitalizeWords = true;
    session.offer.corrections = {{QStringLiteral("helo"), QStringLiteral("hello"), 1}};
    session.offer.inserts = {insert(QStringLiteral("hw"))};
    session.offer.words = {QStringLiteral("help"), QStringLiteral("held")};
    // The offer was filled after the row had been built, so the row learns of it through this
    // signal.
    session.publishSuggestions();
    ASSERT_EQ(row.chips().size(), 4);
    EXPECT_FALSE(row.showsPlaceholder());

    const SuggestionChipView* correction = row.chips()[0];
    // The name holds both words with a separator between them, so two corrections of the same
    // word, such as "teh" to "the" and "teh" to "ten", still get different names.
    EXPECT_EQ(correction->objectName(), QStringLiteral("correction-helo\u001Fhello"));
    EXPECT_EQ(correction->toolTip(), QStringLiteral("Correct \u201Chelo\u201D to \u201Chello\u201D"));
    const SuggestionChipView* insertChip = row.chips()[1];
    EXPECT_EQ(insertChip->text(), QStringLiteral("hw"));
    EXPECT_EQ(insertChip->toolTip(), QStringLiteral("Insert: hw expanded"));
    // The insert's name comes from its id, in upper case and without braces. It has to equal the
    // id that SuggestionRowItem computes, which the second check compares directly.
    EXPECT_EQ(insertChip->objectName(),
              QStringLiteral("insert-") + session.offer.inserts[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(insertChip->objectName(), SuggestionRowItem::insert(session.offer.inserts[0]).id());
    SuggestionChipView* word = row.chips()[2];
    EXPECT_EQ(word->objectName(), QStringLiteral("suggest-Help"));
    EXPECT_EQ(word->accessibleName(), QStringLiteral("Help"));
    EXPECT_EQ(word->blockMenuTitle(), QStringLiteral("Don't suggest \u201CHelp\u201D"));

    QTest::mouseClick(row.chips()[0], Qt::LeftButton);
    QTest::mouseClick(row.chips()[1], Qt::LeftButton);
    QTest::mouseClick(word, Qt::LeftButton);
    word->blockFromMenu();
    // The log shows which form of a word is passed on. With capitalising on, accepting sends the
    // word as displayed, "Help", while blocking sends the original "help". The correction goes out
    // as offered, "hello", with the flag 1 that marks a correction.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("acceptWord:hello:1"), QStringLiteral("acceptInsert:hw"),
                                          QStringLiteral("acceptWord:Help:0"), QStringLiteral("block:help")}));

    // Chips keep their natural width and sit left to right.
    EXPECT_LT(row.chips()[0]->geometry().right(), row.chips()[1]->geometry().left());
}

TEST(SuggestionRow, HoverSurvivesLateExitAndScanHighlightsOneChip)
{
    RecordingSession session;
    session.offer.words = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    PredictionRowView row(session);
    // Hover is tracked by the suggestion's text and not by its position, so it can be set without
    // a pointer and without showing the row.
    row.chipEntered(QStringLiteral("one"));
    row.chipEntered(QStringLiteral("two"));
    row.chipLeft(QStringLiteral("one")); // the late exit of the first chip
    EXPECT_EQ(row.hoveredSuggestion(), QStringLiteral("two"));
    EXPECT_TRUE(row.chips()[1]->isHovered());
    row.chipLeft(QStringLiteral("two"));
    EXPECT_TRUE(row.hoveredSuggestion().isEmpty());

    // Hovered, a chip is filled with the pressed fill at 0.55 in place of the key fill.
    session.display.reduceMotion = true;
    // With reduced motion set, the fills can be compared directly after the hover changes, with no
    // fade to wait for.
    const auto palette = DesignTokens::palette(session.prefs->themePreset(), *session.prefs);
    QColor hoverFill = palette.keyPressedFill;
    // Scales the fill's own alpha instead of replacing it: a fill with alpha 0.8 would be expected
    // at 0.44.
    hoverFill.setAlphaF(hoverFill.alphaF() * 0.55f);
    row.chipEntered(QStringLiteral("one"));
    EXPECT_EQ(row.chips()[0]->fillColour(), hoverFill);
    EXPECT_EQ(row.chips()[1]->fillColour(), palette.keyFill);
    row.chipLeft(QStringLiteral("one"));
    EXPECT_EQ(row.chips()[0]->fillColour(), palette.keyFill);

    // Two things have to hold for a chip to light up: the session names its column, and scan mode
    // is on in the preferences. Neither change is published here, so the chip must answer from the
    // current state.
    session.scanChip = 2;
    EXPECT_FALSE(row.chips()[2]->isScanHighlighted()); // scanning off
    session.prefs->setScanModeEnabled(true);
    EXPECT_TRUE(row.chips()[2]->isScanHighlighted());
    EXPECT_FALSE(row.chips()[1]->isScanHighlighted());
}

namespace {
// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    QHash<QObject*, int> paints;
    // Returning false lets the paint go on to the chip, so counting does not change what is drawn.
    // A widget that was not painted has no entry, which is why an empty hash can stand for "no
    // paints".
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};
} // namespace

// The row is republished after every key: chips whose item, text and scan light stayed the same
// are neither repainted nor renamed; a scan step repaints the chips it lights and unlights.
TEST(SuggestionRow, RepublishingRepaintsOnlyWhatChanged)
{
    RecordingSession session;
    session.prefs->setScanModeEnabled(true);
    session.offer.words = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    PredictionRowView row(session);
    row.resize(600, 40);
    row.show();
    // An unexposed window would get no paints, and the checks for zero would then pass without
    // proving anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    PaintCounter counter;
    const QList<SuggestionChipView*> chips = row.chips();
    for (SuggestionChipView* chip : chips)
        chip->installEventFilter(&counter);
    // Two rounds, because handling the first events can post more, such as a repaint requested by
    // a new layout.
    const auto settle = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    settle();
    // Drops the paints caused by showing the row, so the counts below belong to the publish calls.
    counter.paints.clear();

    session.publishSuggestions();
    settle();
    EXPECT_TRUE(counter.paints.isEmpty());

    // No chip was lit before, so this step concerns chip 1 alone and its neighbours must stay
    // unpainted.
    session.scanChip = 1;
    session.publishKeys();
    settle();
    EXPECT_GT(counter.paints.value(chips[1]), 0);
    EXPECT_EQ(counter.paints.value(chips[0]), 0);
    EXPECT_EQ(counter.paints.value(chips[2]), 0);

    counter.paints.clear();
    session.offer.words = {QStringLiteral("one"), QStringLiteral("twenty"), QStringLiteral("three")};
    session.publishSuggestions();
    settle();
    EXPECT_EQ(row.chips()[1]->accessibleName(), QStringLiteral("twenty"));
    // Counted under the pointer taken at the start, so the chip that showed "two" must be the one
    // that now shows "twenty". Chip 2 is not checked here, since a wider chip 1 moves it.
    EXPECT_GT(counter.paints.value(chips[1]), 0);
    EXPECT_EQ(counter.paints.value(chips[0]), 0);
}

TEST(SuggestionRow, ChipCallsSurviveTheRowRebuildingUnderThem)
{
    // The controller announces the new row while it accepts or blocks a word, so the row
    // deletes the very chip that is handling the click or its menu.
    RecordingSession session;
    session.offer.words = {QStringLiteral("one"), QStringLiteral("two")};
    PredictionRowView row(session);
    row.resize(600, 40);
    row.show();
    // Runs from inside acceptWord and blockSuggestion, after the call has been logged, so the log
    // still holds the word that the chip had before the row changed.
    session.afterChipCall = [&session] {
        session.offer.words = {QStringLiteral("next"), QStringLiteral("words")};
        session.publishSuggestions();
    };

    QTest::mouseClick(row.chips()[0], Qt::LeftButton);
    ASSERT_EQ(session.calls, QStringList{QStringLiteral("acceptWord:one:0")});
    EXPECT_EQ(row.chips()[0]->text(), QStringLiteral("next"));

    // The menu's "Don't suggest" item, chosen with the pointer.
    QTimer::singleShot(0, [] {
        // Runs while the context menu is open: sendEvent below returns after the menu has closed,
        // and this timer fires in between. It is queued beforehand because nothing after sendEvent
        // could reach the open menu.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Clicks the middle of the first action, so "Don't suggest" has to stay first in the menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().constFirst()).center());
    });
    // The click above has already replaced the offer, so chip 1 now shows "words", and that is the
    // word expected in the block call.
    SuggestionChipView* chip = row.chips()[1];
    QContextMenuEvent event(QContextMenuEvent::Mouse, chip->rect().center(), chip->mapToGlobal(chip->rect().center()));
    QApplication::sendEvent(chip, &event);
    EXPECT_EQ(session.calls.last(), QStringLiteral("block:words"));
    // The callback published two words again while the menu call was being handled, and the row
    // must have come through with both chips.
    EXPECT_EQ(row.chips().size(), 2);
}

TEST(SuggestionRow, ANewRowReusesItsChipsAndKeepsNothingOfTheOldItems)
{
    // Every key brings a new row: the chips take the new items in place, and a chip that
    // showed a correction must not keep its tooltip, name or hover as a word chip.
    RecordingSession session;
    session.offer.corrections = {{QStringLiteral("helo"), QStringLiteral("hello"), 1}};
    session.offer.words = {QStringLiteral("help"), QStringLiteral("held")};
    PredictionRowView row(session);
    row.resize(600, 40);
    // Hovers the word "help", which sits at chip 1 between the correction and "held".
    row.chipEntered(QStringLiteral("help"));
    ASSERT_EQ(row.chips().size(), 3);
    // A QPointer turns null when its chip is deleted, so the test can ask whether the chip still
    // exists without touching freed memory.
    const QPointer<SuggestionChipView> first = row.chips()[0];
    const QPointer<SuggestionChipView> last = row.chips()[2];

    session.offer.corrections.clear();
    session.offer.words = {QStringLiteral("hers"), QStringLiteral("help")};
    // Three items become two: chip 0 changes from the correction to "hers", chip 1 keeps "help",
    // and chip 2 has no item left and must be gone by the time publishing returns.
    session.publishSuggestions();
    ASSERT_EQ(row.chips().size(), 2);
    EXPECT_EQ(row.chips()[0], first.data());
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(first->text(), QStringLiteral("hers"));
    EXPECT_EQ(first->objectName(), QStringLiteral("suggest-hers"));
    EXPECT_EQ(first->accessibleName(), QStringLiteral("hers"));
    EXPECT_TRUE(first->toolTip().isEmpty());
    EXPECT_FALSE(first->isHovered());
    EXPECT_TRUE(row.chips()[1]->isHovered());   // "help" moved under the resting pointer

    QTest::mouseClick(first, Qt::LeftButton);
    // The flag 0 shows that the click acts on the new word. Had the chip kept its old item, the
    // log would read "acceptWord:hello:1".
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("acceptWord:hers:0")});

    session.offer.words.clear();
    // With nothing to offer the placeholder comes back, and chips() does not count it.
    session.publishSuggestions();
    EXPECT_TRUE(row.showsPlaceholder());
    EXPECT_TRUE(row.chips().isEmpty());
}

// Rows reuse their chips and are laid out again only when a chip came, went or changed its
// text: whatever the sequence, the chips stand side by side in order, each as wide as its text.
TEST(SuggestionRow, ChipsStayInOrderAndSizedAcrossReusedRows)
{
    RecordingSession session;
    PredictionRowView row(session);
    row.resize(600, 40);
    // The steps are chosen to differ: the same row twice, a longer first word, a shorter one, one
    // chip fewer, none at all, and then four chips from an empty row.
    const QList<QStringList> rows = {
        {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")},
        {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")},
        {QStringLiteral("alphabetical"), QStringLiteral("bb"), QStringLiteral("ccc")},
        {QStringLiteral("x"), QStringLiteral("bb"), QStringLiteral("ccc")},
        {QStringLiteral("x"), QStringLiteral("bb")},
        {},
        {QStringLiteral("long enough"), QStringLiteral("y"), QStringLiteral("zz"), QStringLiteral("w")},
    };
    for (const QStringList& words : rows) {
        SCOPED_TRACE(words.join(QLatin1Char(',')).toStdString());
        session.offer.words = words;
        session.publishSuggestions();
        QList<SuggestionChipView*> shown = row.chips();
        ASSERT_EQ(shown.size(), words.size());
        // Starts at -1 so that a first chip at x = 0 passes the strict comparison. From then on a
        // chip has to begin to the right of its neighbour's last pixel, which rules out both
        // overlap and wrong order.
        int right = -1;
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->text(), words[i]);
            EXPECT_EQ(shown[i]->accessibleName(), words[i]);
            EXPECT_EQ(shown[i]->size(), shown[i]->sizeHint());
            EXPECT_GT(shown[i]->x(), right);
            // isHidden is used because the row itself is not shown here. isVisible would be false
            // for these chips even when they are in use.
            EXPECT_FALSE(shown[i]->isHidden());
            right = shown[i]->geometry().right();
        }
        EXPECT_EQ(row.showsPlaceholder(), words.isEmpty());
    }
}

// A chip reused for a new word paints that word exactly as a chip made for it does, whatever
// text it showed before (the text's layout is kept between paints).
TEST(SuggestionRow, AReusedChipPaintsItsNewTextLikeAFreshChip)
{
    // "cat" to "dog" keeps the number of letters while the text changes, and the later rows change
    // the length as well, so a kept layout cannot go unnoticed merely because the new word is as
    // long as the old one.
    const QList<QStringList> rows = {
        {QStringLiteral("cat"), QStringLiteral("bb")},
        {QStringLiteral("dog"), QStringLiteral("bb")},
        {QStringLiteral("alphabetical"), QStringLiteral("Wq")},
        {QStringLiteral("x"), QStringLiteral("bb")},
    };
    RecordingSession session;
    PredictionRowView reused(session);
    reused.resize(600, 40);
    QImage previous;
    for (const QStringList& words : rows) {
        SCOPED_TRACE(words.join(QLatin1Char(',')).toStdString());
        session.offer.words = words;
        session.publishSuggestions();
        // A new session and row for each round, so the compared chip has shown no other text. Both
        // rows have the same size and read preferences from the same test defaults, so the images
        // can be compared pixel by pixel.
        RecordingSession freshSession;
        freshSession.offer.words = words;
        PredictionRowView fresh(freshSession);
        fresh.resize(600, 40);
        ASSERT_EQ(reused.chips().size(), words.size());
        ASSERT_EQ(fresh.chips().size(), words.size());
        const QImage shown = reused.chips()[0]->grab().toImage();
        EXPECT_EQ(shown, fresh.chips()[0]->grab().toImage());
        // Guards against both images being equally stale or blank. In the first round the previous
        // image is null, which differs from a real grab.
        EXPECT_NE(shown, previous);
        previous = shown;
    }
}

// Shaped chip texts are kept between rows; a new chip font shapes them again.
TEST(SuggestionRow, ChipWidthsFollowTheFontWithTheSameWords)
{
    RecordingSession session;
    PredictionRowView row(session);
    row.resize(600, 40);
    session.offer.words = {QStringLiteral("hello"), QStringLiteral("help")};
    session.publishSuggestions();
    // Reads the size hints rather than the geometry, so the result does not depend on the row
    // having been laid out.
    const auto widths = [&row] {
        QList<int> w;
        for (const SuggestionChipView* chip : row.chips())
            w.append(chip->sizeHint().width());
        return w;
    };
    const QList<int> normal = widths();
    const double scale = session.prefs->themeFontScale();
    session.prefs->setThemeFontScale(scale * 1.4);
    // The words are unchanged, so widths remembered by word alone would come back here with the
    // old font's values.
    session.publishSuggestions();
    const QList<int> larger = widths();
    ASSERT_EQ(larger.size(), normal.size());
    for (int i = 0; i < normal.size(); ++i)
        EXPECT_GT(larger[i], normal[i]) << i;
    // Going back to the first scale has to give exactly the first widths, so nothing measured with
    // the larger font may remain.
    session.prefs->setThemeFontScale(scale);
    session.publishSuggestions();
    EXPECT_EQ(widths(), normal);
}
