/*
 * Builds a hub shell over the fixture's session and page table, then drives it through sidebar
 * rows, buttons and sent events. The first test checks that a click on a row brings up the
 * matching page. The second walks a table of animated changes on one shell, reading each
 * transition while it runs and then polling for the look it must leave behind. The last saves
 * images of the pages when an environment variable names a folder. The sample data is written
 * before the shell is built, so the pages start from filled stores.
 */
#include "history/dictationaudioarchive.h"
#include "hub/hubpanelchrome.h"
#include "hub/hubshellview.h"
#include "hub/hubsidebarview.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubtransition.h"
#include "hub/pages/pagewidgets.h"
#include "hub/pages/vibepanelview.h"
#include "hub/pages/hubcontentservices.h"
#include "pagefixture.h"
#include "prediction/modelfallback.h"

#include "support/processhelper.h"

#include <QEnterEvent>
#include <QTest>
#include <QVariantAnimation>

namespace {

using namespace std::chrono_literals;

class HubPagesShellTest : public HubPageTest
{
protected:
    void SetUp() override
    {
        HubPageTest::SetUp();
        testplatform::defaults().setValue(QStringLiteral("hasSeenPrivacyOnboarding"), true);
    }

    HubPageTable table() const
    {
        // Content pages are added on top of the standard ones, from the fixture's services. The
        // table is returned by value, so each test hands its shell a table of its own.
        HubPageTable pages = HubPageTable::standard();
        addHubContentPages(pages, services);
        return pages;
    }

    // A few days of dictation, inserts on both tabs, saved and learned words and a rule.
    void fillFixture()
    {
        // Counts days back from a fixed 15 December 2026, so the sample dates do not follow the
        // clock: at(2, 14, 50) is 13 December, 14:50.
        const auto at = [](int daysAgo, int hour, int minute) {
            return localTime(QDate(2026, 12, 15).addDays(-daysAgo), QTime(hour, minute));
        };
        const auto make = [](const QString& text, const QDateTime& when, const QString& app) {
            TranscriptionRecord r;
            r.id = QUuid::createUuid();
            r.createdAt = when;
            r.finalText = text;
            r.rawText = text;
            r.appDisplayName = app;
            return r;
        };
        // A dictation that failed: no text, a reason instead, and a recording still on disk. The
        // file name is derived from the id, so it can be set only once make() has given the record
        // one.
        TranscriptionRecord failed = make({}, at(0, 9, 12), QStringLiteral("Mail"));
        failed.failureReason = QStringLiteral("The network connection was lost.");
        failed.audioFilename = DictationAudioArchive::fileName(failed.id);
        // Three bytes stand for the recording. A file exists under the expected name, but it holds
        // no sound.
        testplatform::writeFile(DictationAudioArchive::audioDirectory() + u'/' + *failed.audioFilename, "caf");
        // Listed newest first: today 10:36, today 9:12, yesterday 18:04, then 14:50 two days back.
        history->setRecords({
            make(QStringLiteral("Can we move the design review to Thursday afternoon? I'd like Priya to join."), at(0, 10, 36),
                 QStringLiteral("Slack")),
            failed,
            make(QStringLiteral("Remember to pick up oat milk and the dry cleaning on the way home."), at(1, 18, 4),
                 QStringLiteral("Notes")),
            make(QStringLiteral("Thanks for the quick turnaround — the numbers look right to me."), at(2, 14, 50),
                 QStringLiteral("Mail")),
        });
        (void)inserts->add(QStringLiteral("sig"), QStringLiteral("Best,\nAda Lovelace\nAnalytical Engines Ltd."),
                           InsertsStore::Scope::typing);
        (void)inserts->add(QStringLiteral("addr"), QStringLiteral("12 Harbour Street, Bristol BS1 4RN"), InsertsStore::Scope::typing);
        (void)inserts->add(QStringLiteral("omw"), QStringLiteral("On my way — be there in ten minutes."), InsertsStore::Scope::typing);
        (void)inserts->add(QStringLiteral("my zoom link"), QStringLiteral("https://zoom.example/j/4455"), InsertsStore::Scope::dictation);
        for (const QString& word : {QStringLiteral("Kubernetes"), QStringLiteral("Murnavel"), QStringLiteral("Priya")})
            (void)vocabulary->add(word, VocabularyList::typing);
        // Stars whichever word the store lists second, so at least two words must have been added
        // before this line.
        vocabulary->toggleStar(vocabulary->typingWords().at(1).id, VocabularyList::typing);
        (void)vocabulary->addReplacementRule(QStringLiteral("btw"), QStringLiteral("by the way"), false, VocabularyList::typing);
        // Learned words come from the defaults rather than from the vocabulary store. Here
        // "grafana" has been seen 6 times after "a", and "teh" is blocked. Both values are in
        // place before the reset, so what ModelFallback does from then on starts from them.
        testplatform::defaults().setValue(ModelFallback::bigramsKey, QByteArray(R"({"a": {"grafana": 6}})"));
        testplatform::defaults().setValue(ModelFallback::blocklistKey, QStringList{QStringLiteral("teh")});
        ModelFallback::resetForTesting();
        // The provider captures nothing and asks ModelFallback anew at each call, so it depends on
        // no local of this method.
        vocabulary->setLearnedTypingWordsProvider(
            [](int limit, int minimumScore) { return ModelFallback::learnedWordSummaries(limit, minimumScore); });
    }

    // ModelFallback is reached through static functions, so its state is not tied to a fixture
    // object. Resetting it here keeps one test's learned words out of the next, also when a test
    // stops early.
    void TearDown() override { ModelFallback::resetForTesting(); }
};

TEST_F(HubPagesShellTest, EachContentPageOpensFromTheSidebar)
{
    HubShellView shell(*session, table());
    const QList<QPair<HubDestination, QString>> pages{
        {HubDestination::history, QStringLiteral("hub-page-history")},
        {HubDestination::vocabulary, QStringLiteral("hub-page-vocabulary")},
        {HubDestination::inserts, QStringLiteral("hub-page-inserts")},
        {HubDestination::vibe, QStringLiteral("hub-page-vibe")},
    };
    for (const auto& [destination, name] : pages) {
        // No event loop turn lies between the click and the checks, so the page has to be swapped
        // within the click itself.
        shell.sidebar()->row(destination)->click();
        ASSERT_NE(shell.page(), nullptr);
        EXPECT_EQ(shell.page()->objectName(), name);
    }
}

// A change runs for its own time along its own curve, nothing runs once it is over, and the
// view is left in its final look: the sidebar's highlight with the new page, a Vibe card, the
// Inserts composer coming and going, a Dictionary row's hover.
TEST_F(HubPagesShellTest, ShortAnimationsRunTheirTimeAndCurveAndEndInTheFinalLook)
{
    // A static switch, not a setting of this shell. Without animations the loop below would stop
    // at its check for a running one.
    HubTransition::setAnimationsEnabled(true);
    fillFixture();
    HubShellView shell(*session, table());
    shell.resize(1200, 800);
    shell.show();
    // The final looks ask isVisible(), which is true only when the parents up to the window are
    // shown as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    HubSidebarView& sidebar = *shell.sidebar();

    // These helpers look the page up again at each call, because a case may have moved the shell
    // to another page and an old pointer would then be stale. vibeCards() uses the cast result
    // unchecked, so call it only while the Vibe page is open.
    const auto vibeCards = [&] { return qobject_cast<VibePanelView*>(shell.page())->cards(); };
    const auto insertsComposer = [&] { return shell.page()->findChild<QWidget*>(QStringLiteral("inserts-composer")); };
    const auto firstDictionaryRow = [&] { return shell.page()->findChild<HubHoverRow*>(); };
    // Sends the events straight to the widget, so the real pointer plays no part and the handler
    // has run by the time this returns.
    const auto hover = [](QWidget* w, bool in) {
        if (in) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(w, &leave);
        }
    };
    struct Case
    {
        const char* what;
        std::function<void()> before;        // the page it happens on
        std::function<HubTransition*()> act; // makes the change, gives its transition
        // The length the animation is set to, not a measured time, so a slow machine does not fail
        // the comparison.
        int ms;
        QEasingCurve::Type curve;
        // Polled until it holds, so it has to be free of side effects.
        std::function<bool()> finalLook;
    };
    // The order matters, as the cases share one shell. An empty "before" means the case starts
    // where the last one ended: the composer can close only because the case above opened it, and
    // the row can be left only because it was entered.
    const Case cases[] = {
        {"sidebar selection", [&] {},
         [&] {
             sidebar.row(HubDestination::vibe)->click();
             // EXPECT is needed here, since the ASSERT macros work only in functions that return
             // void and this lambda returns the transition.
             EXPECT_TRUE(shell.pageFade() && shell.pageFade()->isRunning()) << "the page fades in with the highlight";
             return sidebar.row(HubDestination::vibe)->selectionFade();
         },
         150, QEasingCurve::OutQuad,
         [&] {
             const HubNavRow* old = sidebar.row(HubDestination::today);
             // A value of 1 is the end of the fade. The page fade must be gone, not merely
             // stopped, and no graphics effect may stay on the old row or the chrome.
             return sidebar.row(HubDestination::vibe)->selectionFade()->value() == 1 && old->graphicsEffect() == nullptr &&
                    shell.pageFade() == nullptr && shell.chrome()->graphicsEffect() == nullptr;
         }},
        {"vibe card", [&] { shell.select(HubDestination::vibe); },
         [&] {
             vibeCards().at(2)->click();
             // The cards are fetched again after this, so no card pointer is kept across the
             // click.
             catchUp();
             return VibePanelView::selectionFade(vibeCards().at(2));
         },
         120, QEasingCurve::OutQuad,
         [&] {
             const QList<HubChunkyCardButton*> cards = vibeCards();
             // Looks at both sides of the change: the picked card is lime and 5 deep, while the
             // first one has the plain surface fill and a depth of 3.
             return cards.at(2)->surface()->style().fill == HubDesignTokens::lime() && cards.at(2)->surface()->depth() == 5 &&
                    cards.at(0)->surface()->style().fill == HubDesignTokens::surface() && cards.at(0)->surface()->depth() == 3;
         }},
        {"inserts composer opens", [&] { shell.select(HubDestination::inserts); },
         [&] {
             click(shell, QStringLiteral("inserts-add-new"));
             return insertsComposer()->findChild<HubTransition*>();
         },
         180, QEasingCurve::InOutQuad,
         [&] {
             QWidget* composer = insertsComposer();
             // QWIDGETSIZE_MAX is Qt's default maximum height, so no cap is left over from the
             // opening. The height check makes sure that the content is not cut off.
             return composer->isVisible() && composer->maximumHeight() == QWIDGETSIZE_MAX && !composer->graphicsEffect() &&
                    composer->height() >= composer->sizeHint().height();
         }},
        {"inserts composer closes", [&] {},
         [&] {
             click(shell, QStringLiteral("inserts-cancel"));
             return insertsComposer()->findChild<HubTransition*>();
         },
         180, QEasingCurve::InOutQuad,
         [&] { return insertsComposer()->isHidden() && insertsComposer()->maximumHeight() == QWIDGETSIZE_MAX; }},
        {"inserts tab change", [&] {},
         [&] {
             click(shell, QStringLiteral("inserts-tab-dictation"));
             return shell.page()->findChild<HubTransition*>(QStringLiteral("inserts-list-motion"));
         },
         180, QEasingCurve::InOutQuad,
         [&] {
             QWidget* list = shell.page()->findChild<QWidget*>(QStringLiteral("inserts-list"));
             // Both height bounds must be back at their defaults; a leftover one would stop the
             // list from growing or shrinking with its rows.
             return !list->graphicsEffect() && list->maximumHeight() == QWIDGETSIZE_MAX && list->minimumHeight() == 0
                 && list->height() >= list->sizeHint().height();
         }},
        {"dictionary row hover", [&] { shell.select(HubDestination::vocabulary); },
         [&] {
             hover(firstDictionaryRow(), true);
             return firstDictionaryRow()->hoverFade();
         },
         120, QEasingCurve::InOutQuad,
         [&] {
             HubHoverRow* row = firstDictionaryRow();
             return row->actions()->isVisible() && !row->actions()->graphicsEffect() && row->hoverFade()->value() == 1;
         }},
        {"dictionary row leave", [&] {},
         [&] {
             hover(firstDictionaryRow(), false);
             return firstDictionaryRow()->hoverFade();
         },
         120, QEasingCurve::InOutQuad, [&] { return firstDictionaryRow()->actions()->isHidden(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Selecting a page starts a fade of its own. Waiting for its end keeps it from overlapping
        // the change under test.
        ASSERT_TRUE(testprocess::waitUntil([&] { return !shell.pageFade(); }, 2s));
        HubTransition* transition = c.act();
        ASSERT_NE(transition, nullptr);
        // Read right after the change, because the animation can be inspected only while it runs
        // and the shortest lasts 120 ms.
        const QVariantAnimation* running = transition->runningAnimation();
        ASSERT_NE(running, nullptr) << "the change animates";
        EXPECT_EQ(running->duration(), c.ms);
        EXPECT_EQ(running->easingCurve().type(), c.curve);
        // Two seconds is a generous ceiling over the longest case of 180 ms, and the wait returns
        // as soon as the transition stops.
        EXPECT_TRUE(testprocess::waitUntil([&] { return !transition->isRunning(); }, 2s));
        // What moved with it (the other row, the page) ends within a few frames.
        EXPECT_TRUE(testprocess::waitUntil(c.finalLook, 500ms));
    }
}

// Writes the four pages at 1200 × 800 on a small fixture into $MURNAVEL_HUB_PAGES_SCREENSHOTS
// (run under Xvfb with QT_QPA_PLATFORM=xcb; see docs/development.md). Skipped when unset.
TEST_F(HubPagesShellTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("MURNAVEL_HUB_PAGES_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "MURNAVEL_HUB_PAGES_SCREENSHOTS not set";
    // Set before the shell exists, so that a name read during construction is already this one.
    testplatform::userIdentity().setFullUserName(QStringLiteral("Ada Lovelace"));
    fillFixture();
    HubShellView shell(*session, table());
    shell.setFixedSize(1200, 800);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    // The file names differ from the destinations in two places: history is saved as transcripts,
    // vocabulary as dictionary.
    const QList<QPair<HubDestination, QString>> pages{
        {HubDestination::history, QStringLiteral("hub-transcripts.png")},
        {HubDestination::inserts, QStringLiteral("hub-inserts.png")},
        {HubDestination::vibe, QStringLiteral("hub-vibe.png")},
        {HubDestination::vocabulary, QStringLiteral("hub-dictionary.png")},
    };
    for (const auto& [destination, file] : pages) {
        shell.select(destination);
        // Keeps the event loop running for 300 ms, longer than the 120 to 180 ms transitions timed
        // above, so the grab does not catch one halfway.
        QTest::qWait(300);
        // The folder is not created here. If it is missing, save() returns false and the test
        // stops, naming the file.
        ASSERT_TRUE(shell.grab().save(folder + u'/' + file)) << file.toStdString();
    }
}

} // namespace
