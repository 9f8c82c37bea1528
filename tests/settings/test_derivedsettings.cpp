/*
 * Checks the values UserPreferences computes from several stored settings at once, such as
 * shortcut records, the dwell snapshot, recent emoji, puck geometry and speech-to-text options.
 * The tests share the store behind testplatform::defaults(), fill it by key or through setters,
 * and read the result from the derived accessor. Values written directly by key are read through
 * an object constructed after the write. Where persistence matters, the tests compare the store's
 * write count before and after, or build a second object on the same store.
 */
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

namespace {

// One usable area that is also the main screen, spanning x 0 to 1440 and y 25 to 900. A window
// with side 76.8 therefore fits with its origin between (0, 25) and (1363.2, 823.2).
ScreenFrames oneScreen() { return ScreenFrames{{QRectF(0, 25, 1440, 875)}, QRectF(0, 25, 1440, 875)}; }

// Counts from 1 up to and including count, so numbered(100) is exactly the first 100 entries of
// numbered(150). The keyterm limit check relies on that.
QStringList numbered(int count)
{
    QStringList terms;
    for (int i = 1; i <= count; ++i)
        terms.append(QStringLiteral("term%1").arg(i));
    return terms;
}

} // namespace

TEST(DerivedSettings, ShortcutRecordsComeFromTheirOwnFourSettings)
{
    UserPreferences prefs(testplatform::defaults());
    // Nothing is stored yet, so these are the defaults; the last field is the mouse button, which
    // defaults to -1.
    EXPECT_EQ(prefs.hotkeyChord(), (HotkeyChord{40, 0x1C0000, QStringLiteral("k"), -1}));
    EXPECT_EQ(prefs.scanSelectChord(), (HotkeyChord{38, 0x1C0000, QStringLiteral("j"), -1}));
    EXPECT_EQ(prefs.dictationHotkeyChord(), (HotkeyChord{2, 0x1C0000, QStringLiteral("d"), -1}));

    // 65576 is 65536 + 40, so masking to the low 16 bits leaves 40. Each of the three writes goes
    // to a different shortcut, which lets the checks below notice a record that reads another
    // one's key.
    testplatform::defaults().setValue(QStringLiteral("hotkeyKeyCode"), qint64(65576));
    testplatform::defaults().setValue(QStringLiteral("scanSelectMouseButton"), qint64(2));
    testplatform::defaults().setValue(QStringLiteral("dictationHotkeyModifiers"), qint64(0x100000));
    const UserPreferences stored(testplatform::defaults());
    EXPECT_EQ(stored.hotkeyChord().keyCode, 40) << "only the low 16 bits of the key code count";
    EXPECT_EQ(stored.scanSelectChord().mouseButton, 2);
    EXPECT_EQ(stored.dictationHotkeyChord().modifiers, 0x100000u);
    EXPECT_EQ(stored.hotkeyChord().modifiers, 0x1C0000u);
}

TEST(DerivedSettings, DwellConfigurationIsASnapshotOfTheDwellSettings)
{
    UserPreferences prefs(testplatform::defaults());
    // With an empty store the setting defaults must equal the default member values of
    // DwellEngineConfig, so the two sets of defaults have to change together.
    EXPECT_EQ(prefs.dwellEngineConfig(), DwellEngineConfig{});
    // The setters run in the field order of the expected aggregate. The two durations differ (400
    // and 1500), as do the two tolerances (12 and 0), so a swapped pair would show up.
    prefs.setDwellEnabled(true);
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellMilliseconds(400);
    prefs.setDwellScreenMilliseconds(1500);
    prefs.setDwellMovementTolerance(12);
    prefs.setDwellPostActionTolerance(0);
    prefs.setDwellAlwaysInPanel(false);
    prefs.setDwellAction(DwellAction::rightClick);
    EXPECT_EQ(prefs.dwellEngineConfig(),
              (DwellEngineConfig{true, DwellScope::screen, 400, 1500, 12, 0, false, DwellAction::rightClick}));
}

// Each corner and each context reaches its own setting, tells its observers and leaves the store
// alone until persist().
TEST(DerivedSettings, CornerActionsAndTonesMapOntoTheirOwnSettingsWithoutPersisting)
{
    UserPreferences prefs(testplatform::defaults());
    // The baseline is taken after construction, so writes made while constructing the object do
    // not count.
    const int writes = testplatform::defaults().writeCount();
    int notices = 0;
    for (auto signal : {&UserPreferences::dwellCornerTopLeftChanged, &UserPreferences::dwellCornerTopRightChanged,
                        &UserPreferences::dwellCornerBottomLeftChanged, &UserPreferences::dwellCornerBottomRightChanged})
        QObject::connect(&prefs, signal, [&] { ++notices; });

    // Index i pairs an action with a corner, so allCases<DwellCorner>() has to run top left, top
    // right, bottom left, bottom right, and this array needs an entry for each corner. The actions
    // all differ, so a mix-up between corners cannot go unnoticed.
    const std::array actions{DwellCornerAction::hideShowKeyboard, DwellCornerAction::togglePause,
                             DwellCornerAction::scrollMenu, DwellCornerAction::doubleClick};
    const auto corners = allCases<DwellCorner>();
    for (size_t i = 0; i < corners.size(); ++i)
        prefs.setDwellCornerAction(actions[i], corners[i]);
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(prefs.dwellCornerTopLeft(), DwellCornerAction::hideShowKeyboard);
    EXPECT_EQ(prefs.dwellCornerTopRight(), DwellCornerAction::togglePause);
    EXPECT_EQ(prefs.dwellCornerBottomLeft(), DwellCornerAction::scrollMenu);
    EXPECT_EQ(prefs.dwellCornerBottomRight(), DwellCornerAction::doubleClick);
    // The named getters above pin down which setting each corner reaches. This loop then checks
    // the lookup by corner; on its own it would miss the same swap made in both setter and getter.
    for (size_t i = 0; i < corners.size(); ++i)
        EXPECT_EQ(prefs.dwellCornerAction(corners[i]), actions[i]);

    const std::array tones{VibeTone::playful, VibeTone::formal, VibeTone::veryCasual, VibeTone::casual};
    const auto contexts = allCases<VibeContext>();
    for (size_t i = 0; i < contexts.size(); ++i)
        prefs.setVibeTone(tones[i], contexts[i]);
    EXPECT_EQ(prefs.vibeTonePersonal(), VibeTone::playful);
    EXPECT_EQ(prefs.vibeToneWork(), VibeTone::formal);
    EXPECT_EQ(prefs.vibeToneEmail(), VibeTone::veryCasual);
    EXPECT_EQ(prefs.vibeToneOther(), VibeTone::casual);
    for (size_t i = 0; i < contexts.size(); ++i)
        EXPECT_EQ(prefs.vibeTone(contexts[i]), tones[i]);

    EXPECT_EQ(testplatform::defaults().writeCount(), writes);
    EXPECT_FALSE(testplatform::defaults().contains(QStringLiteral("dwellCornerTopLeft")));
}

TEST(DerivedSettings, RecentEmojiGoFirstTrimmedAndCappedAt24)
{
    auto& store = testplatform::defaults();
    UserPreferences prefs(store);
    // Both emoji lie outside the basic plane and take two QChars each, so the code must treat an
    // entry as a whole string, not as one character.
    const QString smile = QStringLiteral("\U0001F600"), party = QStringLiteral("\U0001F389");

    prefs.recordRecentEmoji(QStringLiteral("  ") + smile + QStringLiteral(" "));
    EXPECT_EQ(prefs.recentEmojis(), QStringList{smile});
    EXPECT_EQ(UserPreferences(store).recentEmojis(), QStringList{smile}) << "recording persists";

    // Recording an emoji that is already listed moves it to the front instead of adding a
    // duplicate: [smile] becomes [party, smile], then [smile, party].
    prefs.recordRecentEmoji(party);
    prefs.recordRecentEmoji(smile);
    EXPECT_EQ(prefs.recentEmojis(), (QStringList{smile, party}));

    const int writes = store.writeCount();
    prefs.recordRecentEmoji(QStringLiteral("\n"));
    EXPECT_EQ(prefs.recentEmojis(), (QStringList{smile, party}));
    EXPECT_EQ(store.writeCount(), writes) << "a blank emoji does not persist";

    QStringList many;
    // Fills the list to its cap with 24 distinct symbols, U+2600 to U+2617, none of them equal to
    // party. Recording party makes 25 entries, so the oldest, many[23], drops out and many[22]
    // becomes the last.
    for (int i = 0; i < 24; ++i)
        many.append(QString(QChar(0x2600 + i)));
    prefs.setRecentEmojis(many);
    prefs.recordRecentEmoji(party);
    ASSERT_EQ(prefs.recentEmojis().size(), 24);
    EXPECT_EQ(prefs.recentEmojis().first(), party);
    EXPECT_EQ(prefs.recentEmojis().last(), many.at(22));
}

TEST(DerivedSettings, PuckWindowSideGrowsWithThePuck)
{
    UserPreferences prefs(testplatform::defaults());
    // The origin tests below subtract this default side of 76.8 from the screen edges, so a
    // different default puck size changes their expected numbers too.
    EXPECT_DOUBLE_EQ(prefs.puckWindowSide(), 76.8);
    prefs.setPuckSize(30);
    EXPECT_DOUBLE_EQ(prefs.puckWindowSide(), 42);
}

TEST(DerivedSettings, PuckOriginIsKeptInsideTheScreens)
{
    struct Case
    {
        const char* name;
        ScreenFrames screens;
        QPointF origin, expected;
    };
    const double side = 76.8;
    // The origin is clamped to the bounding box of the screens, less the window side: y 2000
    // becomes 900 - 76.8 = 823.2. A point inside that box but on no screen, like (100, 800), stays
    // put, and without screens nothing is clamped. A box too small for the window gives way to the
    // main screen. If there is none, the upper limit wins over the lower one, so 0 - 76.8 gives
    // -76.8 on both axes.
    const std::vector<Case> cases{
        {"below and left", oneScreen(), {-50, 2000}, {0, 900 - side}},
        {"inside", oneScreen(), {700, 400}, {700, 400}},
        {"no screens", ScreenFrames{}, {-5000, 5000}, {-5000, 5000}},
        {"gap between screens of different sizes",
         ScreenFrames{{QRectF(0, 0, 1000, 500), QRectF(1000, 0, 1000, 1000)}, QRectF(0, 0, 1000, 500)}, {100, 800}, {100, 800}},
        {"degenerate union falls back to the main screen",
         ScreenFrames{{QRectF(0, 0, 1, 1)}, QRectF(10, 10, 500, 500)}, {0, 0}, {10, 10}},
        {"degenerate union and no main screen", ScreenFrames{{QRectF(0, 0, 0, 0)}, std::nullopt}, {40, 40}, {-side, -side}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before construction gives each case the default puck size, on which side
        // depends, and no recorded frame that could replace the origin passed in.
        testplatform::defaults().clear();
        UserPreferences prefs(testplatform::defaults());
        const QPointF p = prefs.resolvedPuckOrigin(c.origin, c.screens);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9);
    }
}

TEST(DerivedSettings, RecordedPuckOriginIsClampedPersistedAndUsedOnlyOnceRecorded)
{
    auto& store = testplatform::defaults();
    // Coordinates are present but no frame is marked as recorded, so resolvedPuckOrigin() must
    // ignore (300, 300) and use its argument.
    store.setValue(QStringLiteral("savedPuckFrameOriginX"), 300.0);
    store.setValue(QStringLiteral("savedPuckFrameOriginY"), 300.0);
    UserPreferences prefs(store);
    EXPECT_EQ(prefs.resolvedPuckOrigin({50, 60}, oneScreen()), QPointF(50, 60)) << "no frame recorded yet";

    int notices = 0;
    QObject::connect(&prefs, &UserPreferences::hasSavedPuckFrameChanged, [&] { ++notices; });
    // Only x is out of range: 2000 is pulled back to 1440 - 76.8 = 1363.2, while 100 already lies
    // between 25 and 823.2. From here on the saved origin takes precedence over the one passed to
    // resolvedPuckOrigin().
    prefs.recordPuckFrameOrigin({2000, 100}, oneScreen());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(prefs.hasSavedPuckFrame());
    EXPECT_DOUBLE_EQ(prefs.savedPuckFrameOriginX(), 1440 - 76.8);
    EXPECT_DOUBLE_EQ(prefs.savedPuckFrameOriginY(), 100);
    EXPECT_EQ(prefs.resolvedPuckOrigin({50, 60}, oneScreen()), QPointF(1440 - 76.8, 100));

    const UserPreferences reloaded(store);
    EXPECT_TRUE(reloaded.hasSavedPuckFrame());
    EXPECT_DOUBLE_EQ(reloaded.savedPuckFrameOriginX(), 1440 - 76.8);

    const int writes = store.writeCount();
    prefs.recordPuckFrameOrigin({1440 - 76.8, 100}, oneScreen());
    EXPECT_GT(store.writeCount(), writes) << "an unchanged origin is still written";
}

TEST(DerivedSettings, SpeechToTextOptions)
{
    UserPreferences prefs(testplatform::defaults());
    // An empty dictionary makes the options fall back to the keyterms typed into the settings,
    // which the next checks need.
    const auto noTerms = [](int) { return QStringList(); };

    prefs.setElevenLabsSTTLanguageCode(QStringLiteral("  de \n"));
    ElevenLabsSTTRequestOptions expected;
    expected.languageCode = QStringLiteral("de");
    EXPECT_EQ(prefs.elevenLabsSTTRequestOptions(noTerms), expected);

    // A code that is blank after trimming becomes an absent value, not an empty string.
    prefs.setElevenLabsSTTLanguageCode(QStringLiteral("   "));
    EXPECT_EQ(prefs.elevenLabsSTTRequestOptions(noTerms).languageCode, std::nullopt);

    prefs.setElevenLabsSTTKeytermsRaw(QStringLiteral("alpha, beta\n\n,gamma\r\ndelta"));
    EXPECT_EQ(prefs.elevenLabsSTTRequestOptions(noTerms).keyterms,
              (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("delta")}));

    // Of 150 typed terms the first 100 are kept, in their order.
    prefs.setElevenLabsSTTKeytermsRaw(numbered(150).join(u','));
    EXPECT_EQ(prefs.elevenLabsSTTRequestOptions(noTerms).keyterms, numbered(100));

    int askedLimit = 0;
    // The 150 typed terms are still set, yet the result holds just these three: a dictionary that
    // returns terms replaces the typed ones instead of being merged with them. The callback
    // receives the limit of 100, so it can cut its own list.
    const auto dictionary = [&](int limit) {
        askedLimit = limit;
        return QStringList{QStringLiteral("Murnavel"), QStringLiteral("Qt"), QStringLiteral("QCoro")};
    };
    EXPECT_EQ(prefs.elevenLabsSTTRequestOptions(dictionary).keyterms,
              (QStringList{QStringLiteral("Murnavel"), QStringLiteral("Qt"), QStringLiteral("QCoro")}));
    EXPECT_EQ(askedLimit, 100);
}

TEST(DerivedSettings, KeytermParsing)
{
    // Commas, line feeds and carriage returns separate terms; semicolons and inner tabs do not.
    // Terms are trimmed at the ends and empty ones dropped, but inner double spaces and duplicates
    // stay, so "a,a, a" gives three entries.
    const std::vector<std::pair<QString, QStringList>> cases{
        {QString(), {}},
        {QStringLiteral(" , ,\n\r\n"), {}},
        {QStringLiteral("one"), {QStringLiteral("one")}},
        {QStringLiteral("a,a, a"), {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}},
        {QStringLiteral("new york\rsan  francisco"), {QStringLiteral("new york"), QStringLiteral("san  francisco")}},
        {QStringLiteral("\tx\t;y"), {QStringLiteral("x\t;y")}},
    };
    for (const auto& [text, terms] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(UserPreferences::parseElevenLabsKeyterms(text), terms);
    }
}
