/*
 * Checks the dictation indicator from two sides: what the view shows for a given snapshot, and
 * where the host places it on the screens. Most view tests build a snapshot, hand it to
 * setSnapshot() and read back the content, texts and button, while clicks reach the test through
 * callbacks set on the view. Bar height, bar colour and placement are tested as plain functions of
 * their arguments. The last test shows real windows and can save a picture of them.
 */
#include "app/dictationindicatorhost.h"
#include "dictationindicator/dictationindicatorview.h"
#include "support/testplatform.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Content = DictationIndicatorView::Content;

// The engine and the third constructor argument are fixed, so two failures made here with the same
// arguments describe the same failure.
DictationFailure failure(DictationFailureKind kind, bool audioSaved = false)
{
    return DictationFailure(kind, audioSaved, false, DictationEngine::assemblyAI);
}

// The result of make() is dereferenced unchecked: the helper counts on an outcome with a rule
// giving a notice.
LearnedNotice ruleNotice(const QString& from, const QString& to)
{
    DictationCorrectionOutcome outcome;
    outcome.addedRule = DictationCorrectionOutcome::Rule{from, to};
    return *LearnedNotice::make(outcome);
}

LearnedNotice wordNotice(const QString& word)
{
    DictationCorrectionOutcome outcome;
    outcome.addedKeyterm = word;
    return *LearnedNotice::make(outcome);
}

} // namespace

TEST(DictationIndicatorView, ShowsTheFirstMatchingContent)
{
    struct Case
    {
        const char* name;
        DictationIndicatorSnapshot snapshot;
        Content expected;
    };
    const auto failed = failure(DictationFailureKind::offline);
    const auto notice = wordNotice(QStringLiteral("Murnavel"));
    // The snapshot values are, in order: failure, kept transcript, notice, recording, armed,
    // transcribing and level. Together the rows give the ranking: a failure comes first, then the
    // waveform while recording or armed, then the spinner, then a notice, and the waveform again
    // when nothing else applies.
    const QList<Case> cases{
        {"failure beats a notice", {failed, std::nullopt, notice, false, false, false, 0}, Content::failure},
        {"notice when idle", {std::nullopt, std::nullopt, notice, false, false, false, 0}, Content::learned},
        {"notice waits while recording", {std::nullopt, std::nullopt, notice, true, false, false, 0}, Content::waveform},
        {"notice waits while transcribing", {std::nullopt, std::nullopt, notice, false, false, true, 0},
         Content::transcribing},
        {"transcribing only: spinner", {std::nullopt, std::nullopt, std::nullopt, false, false, true, 0},
         Content::transcribing},
        {"transcribing while armed: waveform", {std::nullopt, std::nullopt, std::nullopt, false, true, true, 0},
         Content::waveform},
        {"idle: waveform", {}, Content::waveform},
    };
    // One view serves all the cases, so each snapshot also has to replace what the one before it
    // showed.
    DictationIndicatorView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setSnapshot(c.snapshot);
        EXPECT_EQ(view.content(), c.expected);
    }
}

TEST(DictationIndicatorView, FailurePillsPickTheirSubtitleAndButton)
{
    struct Case
    {
        const char* name;
        DictationFailure failure;
        std::optional<QString> transcript;
        bool signInConfigured;
        std::optional<QString> subtitle;
        std::optional<QString> button;
    };
    // The password field case has sign-in configured and still expects no button, so the kind of
    // failure decides before that setting does. In the case with both a transcript and saved
    // audio, the subtitle must speak of the text, not of the recording.
    const QList<Case> cases{
        {"password field: no button", failure(DictationFailureKind::passwordField), std::nullopt, true, std::nullopt,
         std::nullopt},
        {"sign-in when configured", failure(DictationFailureKind::authRequired), std::nullopt, true, std::nullopt,
         QStringLiteral("Sign in")},
        {"copy in a build without sign-in", failure(DictationFailureKind::authRequired), std::nullopt, false,
         std::nullopt, QStringLiteral("Copy")},
        {"no speech, nothing kept", failure(DictationFailureKind::noSpeech), std::nullopt, false, std::nullopt,
         QStringLiteral("Copy")},
        {"a kept transcript wins over saved audio", failure(DictationFailureKind::insertionBlocked, true),
         QStringLiteral("words"), false, QStringLiteral("Your text is here — copy it"), QStringLiteral("Copy")},
        {"saved audio", failure(DictationFailureKind::serviceUnavailable, true), std::nullopt, false,
         QStringLiteral("Recording saved to History"), QStringLiteral("Copy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so no button state is carried over from the last failure.
        DictationIndicatorView view;
        view.setSignInConfigured(c.signInConfigured);
        view.setSnapshot({c.failure, c.transcript, std::nullopt, false, false, false, 0});
        EXPECT_EQ(view.titleText(), c.failure.title);
        EXPECT_EQ(view.subtitleText(), c.subtitle);
        EXPECT_EQ(view.buttonTitle(), c.button);
    }
}

TEST(DictationIndicatorView, CopyReadsCopiedUntilTheFailureChanges)
{
    DictationIndicatorView view;
    bool answer = false;
    int copies = 0;
    // The returned value tells the view whether anything was copied. Both variables are captured
    // by reference, so the test can change the answer between clicks.
    view.copyFailureText = [&] {
        ++copies;
        return answer;
    };
    view.setSnapshot({failure(DictationFailureKind::offline), std::nullopt, std::nullopt, false, false, false, 0});

    // Nothing to copy: the button keeps reading "Copy".
    QTest::mouseClick(view.button(), Qt::LeftButton);
    // The callback ran even though nothing was copied: it is the answer, not the click, that
    // changes the title.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(view.buttonTitle(), QStringLiteral("Copy"));

    answer = true;
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_TRUE(view.didCopy());
    EXPECT_EQ(view.buttonTitle(), QStringLiteral("Copied"));
    // The same failure published again keeps the state; a different one resets it.
    view.setSnapshot({failure(DictationFailureKind::offline), std::nullopt, std::nullopt, true, false, false, 0.3F});
    // The snapshot did change, in its recording flag and its level, so the view must compare the
    // failure by value and not the snapshot as a whole.
    EXPECT_EQ(view.buttonTitle(), QStringLiteral("Copied"));
    view.setSnapshot({failure(DictationFailureKind::rateLimited), std::nullopt, std::nullopt, false, false, false, 0});
    EXPECT_FALSE(view.didCopy());
    EXPECT_EQ(view.buttonTitle(), QStringLiteral("Copy"));
}

TEST(DictationIndicatorView, LearnedPillUndoesAndCarriesItsAnnouncement)
{
    DictationIndicatorView view;
    int undos = 0;
    view.undoLearnedNotice = [&] { ++undos; };
    // Both phrases are long on purpose, so that the title can't fit without being cut.
    const LearnedNotice notice = ruleNotice(QStringLiteral("an extraordinarily long phrase that was heard wrongly"),
                                            QStringLiteral("the phrase the user meant to say all along, spelled out"));
    view.setSnapshot({std::nullopt, std::nullopt, notice, false, false, false, 0});
    EXPECT_EQ(view.subtitleText(), QStringLiteral("Fixed automatically from now on"));
    EXPECT_TRUE(view.titleText().contains(QChar(0x2026)));   // middle-truncated to its column
    EXPECT_EQ(view.buttonTitle(), QStringLiteral("Undo"));
    QWidget* pill = view.button()->parentWidget();
    // The pill's accessible name has to be the notice's full announcement, whatever was cut from
    // the visible title.
    EXPECT_EQ(pill->accessibleName(), notice.announcement());
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(undos, 1);

    // A notice can follow another directly, with no empty snapshot between them, and a learned
    // word has a subtitle of its own.
    view.setSnapshot({std::nullopt, std::nullopt, wordNotice(QStringLiteral("Kubernetes")), false, false, false, 0});
    EXPECT_EQ(view.subtitleText(), QStringLiteral("Added to your Dictionary"));
}

TEST(DictationIndicatorView, BarHeightsFollowTheLevelAndRippleWithTime)
{
    // The band that all bars must stay in at one level. Levels 0 and 0.05 share a band, so very
    // quiet sound looks the same as silence.
    struct Case
    {
        double level;
        double low;
        double high;
    };
    // Above 1 every bar is capped at the full 28.
    for (const Case& c : {Case{0, 6.518, 7.76}, Case{0.05, 6.518, 7.76}, Case{1, 17.65, 28}, Case{3, 28, 28}}) {
        SCOPED_TRACE(c.level);
        // The starting values lie outside any height expected here, so the first sample replaces
        // both.
        double lowest = 100;
        double highest = 0;
        for (int step = 0; step < 400; ++step) {
            // The time must stay a double: near 800000000 a float can only step by 64, which would
            // freeze the ripple. The 400 steps cover about 5.2 s.
            const double t = 800000000.0 + step * 0.013;
            for (int bar = 0; bar < 5; ++bar) {
                const double h = DictationIndicatorView::barHeight(t, bar, c.level);
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
            }
        }
        EXPECT_GE(lowest, c.low - 1e-6);
        EXPECT_LE(highest, c.high + 1e-6);
        // Staying inside the band isn't enough, as a still bar would pass that. At level 1 the
        // spread must reach 10.35 * 0.9 = 9.315; at level 3 low equals high, so none is asked for.
        EXPECT_GE(highest - lowest, (c.high - c.low) * 0.9);   // it ripples across the whole band
    }
}

TEST(DictationIndicatorView, BarColourStaysVisibleOnTheDarkCapsule)
{
    float h = 0, s = 0, v = 0;
    // This blue has a value of 80 / 255, about 0.31, and has to be lifted to at least 0.78.
    DictationIndicatorView::barColor(QColor(10, 10, 80)).getHsvF(&h, &s, &v);
    EXPECT_GE(v, 0.78F - 1e-3F);
    // Pure red has a saturation of 1, which is brought down to 0.85.
    DictationIndicatorView::barColor(QColor(255, 0, 0)).getHsvF(&h, &s, &v);
    EXPECT_NEAR(s, 0.85F, 1e-3F);
    // Grey has no hue, and Qt reports -1 for it. It has to become brighter without taking on a
    // tint.
    const QColor grey = DictationIndicatorView::barColor(QColor(60, 60, 60));
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_GE(grey.valueF(), 0.78F - 1e-3F);
    // An invalid colour, as when no accent is known, gives white.
    EXPECT_EQ(DictationIndicatorView::barColor(QColor()), QColor(Qt::white));
}

TEST(DictationIndicatorPanel, PlacesTheIndicatorAtTheBottomCentreOfThePointersScreen)
{
    using Screen = DictationIndicatorPanelHost::Screen;
    // Each screen has its full area and its available area. The second screen's available area
    // starts 30 down, so the two can't be mixed up unnoticed.
    const QList<Screen> screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)}};
    struct Case
    {
        const char* name;
        QSize fitting;
        QPoint pointer;
        QRect expected;
    };
    // The indicator is centred in the available area with its bottom 28 above the lower edge. For
    // the second screen x = 1920 + 640 - 160 = 2400 and y = 30 + 994 - 28 - 44 = 952. A QRect of
    // width 1920 from 0 ends at column 1919, so a pointer at 1920 belongs to the second screen.
    const QList<Case> cases{
        {"second screen", QSize(320, 44), QPoint(2500, 500), QRect(1920 + 640 - 160, 30 + 994 - 28 - 44, 320, 44)},
        {"tiny content grows to 48 x 30", QSize(20, 10), QPoint(10, 10), QRect(960 - 24, 1040 - 28 - 30, 48, 30)},
        {"on the boundary: the first that holds it", QSize(100, 40), QPoint(1920, 0),
         QRect(1920 + 640 - 50, 30 + 994 - 28 - 40, 100, 40)},
        {"pointer off every screen: the primary", QSize(100, 40), QPoint(-50, -50),
         QRect(1920 + 640 - 50, 30 + 994 - 28 - 40, 100, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1 is the index of the primary screen, here the second in the list, so falling back
        // to the first entry would fail.
        EXPECT_EQ(DictationIndicatorPanelHost::placement(c.fitting, screens, 1, c.pointer), c.expected);
    }
    // With no screens there is no place to return, and the result is empty.
    EXPECT_FALSE(DictationIndicatorPanelHost::placement(QSize(20, 10), {}, -1, QPoint()));
}

// The four states side by side on a desktop-grey strip. MURNAVEL_INDICATOR_SCREENSHOT: where
// to write the picture (docs/dictation-indicator.png is made this way under Xvfb).
TEST(DictationIndicatorView, Screenshot)
{
    const QList<DictationIndicatorSnapshot> states{
        {std::nullopt, std::nullopt, std::nullopt, true, true, false, 0.7F},
        {std::nullopt, std::nullopt, std::nullopt, false, false, true, 0},
        {DictationFailure(DictationFailureKind::serviceUnavailable, true, false, DictationEngine::assemblyAI),
         std::nullopt, std::nullopt, false, false, false, 0},
        {std::nullopt, std::nullopt, ruleNotice(QStringLiteral("cube cuttle"), QStringLiteral("kubectl")), false,
         false, false, 0},
    };
    QList<QPixmap> pictures;
    for (const auto& state : states) {
        DictationIndicatorView view;
        view.setAccent(QColor(10, 132, 255));
        view.setReduceMotion(true);
        view.setSnapshot(state);
        view.show();
        // The window has to be on screen and its waiting events handled before grab(), so that the
        // picture shows the finished layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        pictures.append(view.grab());
        EXPECT_GE(view.width(), 48);
    }
    int width = 20;
    int height = 0;
    for (const QPixmap& p : pictures) {
        // A pixmap counts device pixels, so its size is divided by the ratio: 640 pixels at ratio
        // 2 take up 320. Each picture brings the gap of 20 to its right, and the initial 20 is the
        // left margin.
        width += p.width() / p.devicePixelRatio() + 20;
        height = std::max(height, int(p.height() / p.devicePixelRatio()));
    }
    QPixmap strip(width, height + 40);
    strip.fill(QColor(120, 128, 140));
    QPainter painter(&strip);
    int x = 20;
    for (const QPixmap& p : pictures) {
        const int h = int(p.height() / p.devicePixelRatio());
        // Pictures of different heights are centred on one line, with 20 left free above and below
        // the tallest.
        painter.drawPixmap(x, 20 + (height - h) / 2, p);
        x += int(p.width() / p.devicePixelRatio()) + 20;
    }
    // Painting has to end before the strip is saved.
    painter.end();
    const QString path = qEnvironmentVariable("MURNAVEL_INDICATOR_SCREENSHOT");
    // Without the variable the test still checks that all four states can be shown and are at
    // least 48 wide.
    if (!path.isEmpty()) {
        EXPECT_TRUE(strip.save(path));
    }
}
