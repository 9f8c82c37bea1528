/*
 * Checks how a key's face follows from its state and how the key widget turns presses into taps
 * and repeats. The face tests hand plain state to KeyFace and compare labels, colours, widths and
 * sizes without creating a widget. The KeyView tests build the widget on a RecordingSession, whose
 * calls list shows the taps, and swap in a repeater that logs its starts. Time moves when a test
 * advances the test platform's clock or runs the logged repeat handler itself, so nothing waits
 * for real time.
 */
#include "keyboard/keyface.h"
#include "keyboard/keyview.h"
#include "recordingsession.h"
#include "settings/keyboardlayoutprovider.h"
#include "support/testplatform.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Searches the QWERTY rows in order and returns the first key with this id. An unknown id records
// a non-fatal failure and yields a default key, so the calling test goes on and its later checks
// may fail as well.
KeyboardKey layoutKey(const QString& id)
{
    for (const KeyRow& row : QWERTYLayoutProvider().rows())
        for (const KeyboardKey& key : row)
            if (key.id == id)
                return key;
    ADD_FAILURE() << "no key " << id.toStdString();
    return {};
}

// Scales the alpha the colour already has: an opaque colour at 0.26 gets 0.26, a half-transparent
// one 0.13. Results are compared with EXPECT_EQ, so they must land on the very alpha that style()
// produces.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

// Records the repeats a key starts.
struct RepeatLog
{
    struct Start
    {
        std::chrono::milliseconds delay, interval;
    };
    QList<Start> starts;
    // The latest repeat action, kept here and not run by a timer, so a test calls it to play one
    // tick.
    std::function<void()> handler;
    int stops = 0;
};

// Holds the log by reference, while the factory hands the repeater over as a unique_ptr. The tests
// declare the log before the view so that it outlives both.
class LoggingRepeater : public KeyRepeater
{
public:
    explicit LoggingRepeater(RepeatLog& log) : m_log(log) {}
    void start(std::chrono::milliseconds delay, std::chrono::milliseconds interval, std::function<void()> handler) override
    {
        m_log.starts.append({delay, interval});
        m_log.handler = std::move(handler);
    }
    void stop() override { ++m_log.stops; }

private:
    RepeatLog& m_log;
};

} // namespace

TEST(KeyFace, LabelsUnderLatchesPreviewAndOption)
{
    struct Row
    {
        const char16_t* id;
        KeyFace::LabelState state;
        const char16_t* label;
    };
    KeyFace::LabelState none, shift, caps, preview, dismissed, option, optionShift, previewCaps;
    shift.shiftLatched = true;
    caps.capsLockOn = true;
    preview.autoCapitalizePreview = true;
    dismissed = preview;
    dismissed.autoShiftSentenceStartDismissed = true;
    option.optionLatched = true;
    optionShift = option;
    optionShift.shiftLatched = true;
    previewCaps = preview;
    previewCaps.capsLockOn = true;
    // Letters and digits differ here: shift turns 1 into !, while caps lock and the capitalize
    // preview leave it at 1. Option gives q a character of its own, and option with shift the
    // capital form of it. The word keys keep their labels under the latches tried.
    const Row rows[] = {
        {u"q.q", none, u"q"},
        {u"q.q", shift, u"Q"},
        {u"q.q", caps, u"Q"},
        {u"q.q", preview, u"Q"},
        {u"q.q", dismissed, u"q"},
        {u"q.q", previewCaps, u"Q"},
        {u"n.1", shift, u"!"},
        {u"n.1", caps, u"1"},
        {u"n.1", preview, u"1"},
        {u"q.q", option, u"\u0153"},
        {u"q.q", optionShift, u"\u0152"},
        {u"n.del", option, u"delete"},
        {u"n.del", shift, u"delete"},
        {u"a.ret", caps, u"return"},
    };
    for (const Row& row : rows) {
        const QString id = QString::fromUtf16(row.id);
        SCOPED_TRACE(id.toStdString() + " -> " + QString::fromUtf16(row.label).toStdString());
        EXPECT_EQ(KeyFace::displayLabel(layoutKey(id), row.state), QString::fromUtf16(row.label));
    }
}

TEST(KeyFace, FunctionLayerShowsTheTwin)
{
    const QWERTYLayoutProvider layout;
    const KeyboardKey media = layoutKey(QStringLiteral("m.b-"));
    EXPECT_EQ(KeyFace::displayedKey(media, false, layout).label, media.label);
    const KeyboardKey shown = KeyFace::displayedKey(media, true, layout);
    EXPECT_EQ(shown.label, QStringLiteral("F1"));
    // The label becomes F1 but the id stays the media key's, so the swap does not change which key
    // this is.
    EXPECT_EQ(shown.id, media.id);
    // A key without a twin shows itself.
    const KeyboardKey q = layoutKey(QStringLiteral("q.q"));
    EXPECT_EQ(KeyFace::displayedKey(q, true, layout), q);
}

TEST(KeyFace, ColoursAndOutlinesFollowLatchesAndScan)
{
    DesignTokens::ThemePalette p;
    p.keyFill = Qt::white;
    p.keyPressedFill = Qt::gray;
    p.ink = Qt::black;
    p.accent = Qt::blue;
    p.accentSoft = Qt::cyan;
    p.focusAccent = Qt::magenta;
    p.trafficOchre = Qt::darkYellow;

    KeyFace::ColourState latched;
    latched.modifierLatched = true;
    auto s = KeyFace::style(p, latched, 40, 1);
    EXPECT_EQ(s.fill, faded(p.accentSoft, 0.26));
    EXPECT_EQ(s.stroke, p.accent);
    EXPECT_EQ(s.strokeWidth, 2);
    EXPECT_EQ(s.scale, 1.0);

    // Starts from the latched state, so both flags are set and the locked look has to win: fill
    // 0.45 over 0.26, width 2.5 over 2, and a slight growth to 1.015.
    KeyFace::ColourState locked = latched;
    locked.modifierLocked = true;
    s = KeyFace::style(p, locked, 40, 1);
    EXPECT_EQ(s.fill, faded(p.accentSoft, 0.45));
    EXPECT_EQ(s.strokeWidth, 2.5);
    EXPECT_EQ(s.scale, 1.015);

    // Scanning keeps a latched key's colours but takes over its width; a locked key keeps 2.5.
    KeyFace::ColourState scanned = latched;
    scanned.scanHighlighted = true;
    s = KeyFace::style(p, scanned, 40, 1);
    EXPECT_EQ(s.stroke, p.accent);
    EXPECT_EQ(s.strokeWidth, 3);
    scanned.increaseContrast = true;
    EXPECT_EQ(KeyFace::style(p, scanned, 40, 1).strokeWidth, 4.5);
    locked.scanHighlighted = true;
    EXPECT_EQ(KeyFace::style(p, locked, 40, 1).strokeWidth, 2.5);

    KeyFace::ColourState dead;
    dead.optionDeadKey = true;
    s = KeyFace::style(p, dead, 40, 1);
    EXPECT_EQ(s.fill, p.keyFill);
    EXPECT_EQ(s.stroke, p.trafficOchre);
    EXPECT_EQ(s.strokeWidth, 2);

    KeyFace::ColourState hover;
    hover.hovering = true;
    s = KeyFace::style(p, hover, 40, 1);
    EXPECT_EQ(s.fill, faded(p.keyPressedFill, 0.55));
    EXPECT_EQ(s.strokeWidth, 1.4);
    EXPECT_EQ(s.scale, 1.01);

    // Bold themes: a ledge below every key that is gone while the flash shows.
    p.boldOutline = true;
    EXPECT_EQ(KeyFace::style(p, {}, 40, 1).ledgeOffset, 3.0);
    EXPECT_EQ(KeyFace::style(p, {}, 10, 1).ledgeOffset, 1.5);
    KeyFace::ColourState pressed;
    pressed.pressed = true;
    EXPECT_EQ(KeyFace::style(p, pressed, 40, 1).ledgeOffset, 0.0);
    EXPECT_EQ(KeyFace::style(p, {}, 40, 1).strokeWidth, 1.6);
}

TEST(KeyFace, TinyKeysKeepFloors)
{
    // Both sides are below 1, so the dimension is raised to 1, and the radius and glyph size
    // derived from it stop at 2.5 and 8.
    const double d = KeyFace::baseDimension(0.5, 0.3);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(KeyFace::cornerRadius(d, 1), 2.5);
    EXPECT_EQ(KeyFace::glyphSize(QStringLiteral("q"), d, 1, 1), 8);
    // The last argument multiplies the glyph size: 19.5 x 1.1 = 21.45. A word such as delete gets
    // 16.4 on the same key, smaller than a single letter.
    EXPECT_NEAR(KeyFace::glyphSize(QStringLiteral("q"), 100, 1, 1.1), 19.5 * 1.1, 1e-9);
    EXPECT_NEAR(KeyFace::glyphSize(QStringLiteral("delete"), 100, 1, 1.0), 16.4, 1e-9);
}

TEST(KeyView, PressTapsAndRepeatsWithTheSettingsTiming)
{
    RecordingSession session;
    RepeatLog log;
    const KeyRepeaterFactory factory = [&log](QObject*) { return std::make_unique<LoggingRepeater>(log); };

    KeyView letter(session, layoutKey(QStringLiteral("q.q")), 2, 1, [&] { session.handleKeyTap(layoutKey(QStringLiteral("q.q"))); });
    letter.setRepeaterFactory(factory);
    EXPECT_EQ(letter.objectName(), QStringLiteral("key-q.q"));
    EXPECT_EQ(letter.focusPolicy(), Qt::NoFocus);
    letter.resize(40, 40);
    letter.show();

    // Pressed without a release: the tap must come on the press itself, and the pressed look must
    // end by the clock, within 90 ms, not by letting go.
    QTest::mousePress(&letter, Qt::LeftButton);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("tap:q.q")});
    ASSERT_EQ(log.starts.size(), 1);
    EXPECT_EQ(log.starts[0].delay, 500ms);
    EXPECT_EQ(log.starts[0].interval, 100ms);
    EXPECT_TRUE(letter.isPressed());
    testplatform::clock().advance(90ms);
    EXPECT_FALSE(letter.isPressed());

    // A repeat tick flashes and taps again.
    log.handler();
    EXPECT_EQ(session.calls.size(), 2);
    EXPECT_TRUE(letter.isPressed());

    // Tiny settings are raised to 50 ms and 30 ms, read at every press.
    session.prefs->setKeyRepeatInitialDelayMs(10);
    session.prefs->setKeyRepeatIntervalMs(5);
    letter.onKeyPress();
    ASSERT_EQ(log.starts.size(), 2);
    EXPECT_EQ(log.starts[1].delay, 50ms);
    EXPECT_EQ(log.starts[1].interval, 30ms);

    // A dwell taps once and starts nothing.
    letter.dwellFire();
    EXPECT_EQ(log.starts.size(), 2);
    // Four taps so far: the mouse press, the repeat tick, the second press and this dwell.
    EXPECT_EQ(session.calls.size(), 4);

    // Repeat switched off: taps only.
    session.prefs->setKeyRepeatEnabled(false);
    letter.onKeyPress();
    EXPECT_EQ(log.starts.size(), 2);
}

TEST(KeyView, NonRepeatingKindsTapOnce)
{
    RecordingSession session;
    RepeatLog log;
    const KeyRepeaterFactory factory = [&log](QObject*) { return std::make_unique<LoggingRepeater>(log); };
    // The five views share one log, so a start from one of them fails its own check and those of
    // the keys after it. One press per key gives the five taps counted below.
    for (const char16_t* id : {u"a.ret", u"q.tab", u"z.shift", u"b.fn", u"m.f3"}) {
        SCOPED_TRACE(QString::fromUtf16(id).toStdString());
        const KeyboardKey key = layoutKey(QString::fromUtf16(id));
        KeyView view(session, key, 0, 0, [&] { session.handleKeyTap(key); });
        view.setRepeaterFactory(factory);
        view.onKeyPress();
        EXPECT_TRUE(log.starts.isEmpty());
    }
    EXPECT_EQ(session.calls.size(), 5);
    // Asks KeyFace about kinds that do repeat, since the loop above would also pass if no key
    // repeated at all.
    for (const char16_t* id : {u"n.del", u"b.space", u"n.1"})
        EXPECT_TRUE(KeyFace::repeats(layoutKey(QString::fromUtf16(id)).kind)) << QString::fromUtf16(id).toStdString();
}

TEST(KeyView, FaceFollowsTheSession)
{
    RecordingSession session;
    // The two numbers are the position that scanKey is matched against below: {2, 1} picks the
    // letter and leaves shift out. The tap callbacks are empty because this test presses nothing.
    KeyView shift(session, layoutKey(QStringLiteral("z.shift")), 4, 0, {});
    KeyView letter(session, layoutKey(QStringLiteral("q.q")), 2, 1, {});
    shift.resize(60, 40);
    EXPECT_FALSE(shift.isModifierLocked());
    session.locked.insert(ModifierRole::shift);
    // Nothing is published after the insert, so the getter has to read the session at the moment
    // it is asked.
    EXPECT_TRUE(shift.isModifierLocked());
    EXPECT_EQ(shift.faceStyle().strokeWidth, 2.5);
    EXPECT_EQ(letter.displayLabel(), QStringLiteral("Q"));
    session.locked.clear();
    session.scanKey = std::pair{2, 1};
    EXPECT_EQ(letter.faceStyle().strokeWidth, 3);
    EXPECT_EQ(shift.faceStyle().strokeWidth, 0);
}

TEST(KeyView, ScreenReaderNamesSayWhatSymbolKeysDo)
{
    RecordingSession session;
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"q.q", u"q"}, {u"b.space", u"space"}, {u"m.v+", u"volume up"}, {u"m.pp", u"play or pause"}, {u"m.f3", u"F3"},
        {u"b.cmd", u"Ctrl"}, {u"b.opt2", u"Alt"},
        {u"b.ctl", u"Ctrl"}, {u"b.fn", u"Fn"}, {u"z.shift", u"shift"}};
    for (const auto& [id, name] : rows) {
        SCOPED_TRACE(QString::fromUtf16(id).toStdString());
        KeyView view(session, layoutKey(QString::fromUtf16(id)), 0, 0, {});
        EXPECT_EQ(view.accessibleName(), QString::fromUtf16(name));
    }

    // The name follows what the face shows as the latches and layers change.
    KeyView q(session, layoutKey(QStringLiteral("q.q")), 0, 0, {});
    KeyView brightness(session, layoutKey(QStringLiteral("m.b-")), 0, 0, {});
    struct Step
    {
        const char* name;
        QSet<ModifierRole> active;
        bool functionLayer;
        const char16_t* q;
        const char16_t* brightness;
    };
    const Step steps[] = {
        {"shift latched", {ModifierRole::shift}, false, u"Q", u"brightness down"},
        {"option latched", {ModifierRole::option}, false, u"\u0153", u"brightness down"},
        {"function layer", {}, true, u"q", u"F1"},
        {"all off", {}, false, u"q", u"brightness down"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both fields are set before publishKeys(), so the views see the new latches and layer
        // together. The last step clears them to show that the names also go back.
        session.active = step.active;
        session.functionLayer = step.functionLayer;
        session.publishKeys();
        EXPECT_EQ(q.accessibleName(), QString::fromUtf16(step.q));
        EXPECT_EQ(brightness.accessibleName(), QString::fromUtf16(step.brightness));
    }
}
