/*
 * Drives VocabularyPanelView through its public methods and child widgets and checks the rows, the
 * banner and what the vocabulary store holds. SetUp feeds learned words from two sources: the
 * typing model, which reads counts from the defaults store, and a plain list for dictation. The
 * view reloads learned words asynchronously, so a test that changes them has to call waitForReload
 * before it reads the rows. Saved words and rules go through the shared vocabulary object, which
 * tests also fill directly before they open a page.
 */
#include "hub/pages/pagewidgets.h"
#include "hub/pages/vocabularypanelview.h"
#include "pagefixture.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// The typing model has learned "zorblax" and "quixotica"; the dictation learner "kubectl" and
// "grafana" (forgotten on request, announced as the learner does).
class VocabularyPanelTest : public HubPageTest
{
protected:
    // The base set-up runs first because the lines after it use the vocabulary and services that
    // the base class holds. The providers must be in place before page() builds a view, since that
    // view starts to load learned words at once.
    void SetUp() override
    {
        HubPageTest::SetUp();
        // Both words follow "a", with counts 5 and 4. The higher count puts zorblax ahead of
        // quixotica in the lists the tests expect.
        testplatform::defaults().setValue(ModelFallback::bigramsKey, QByteArray(R"({"a": {"zorblax": 5, "quixotica": 4}})"));
        ModelFallback::resetForTesting();
        vocabulary->setLearnedTypingWordsProvider(
            [](int limit, int minimumScore) { return ModelFallback::learnedWordSummaries(limit, minimumScore); });
        // Ignores the limit and the minimum score and returns the member as it is at the time of
        // the call, so a test can edit dictationLearned and see the edit after the next reload.
        vocabulary->setLearnedDictationWordsProvider([this](int, int) { return dictationLearned; });
        services.forgetLearnedDictationWord = [this](const QString& word) {
            // removeIf returns how many entries went, so the notification is posted only when the
            // word was really in the list. Forgetting an unknown word stays silent.
            if (dictationLearned.removeIf([&](const LearnedWordSummary& s) { return s.word == word; }) > 0)
                NotificationCenter::defaultCenter().post(MurnavelNotification::learnedVocabularyDidChange());
        };
    }

    // The model fallback is reached through static functions, so what it holds would outlive this
    // test and leak into the next one without a reset.
    void TearDown() override { ModelFallback::resetForTesting(); }

    // Returns the view only after its first reload has ended, so callers can read the learned rows
    // straight away.
    std::unique_ptr<VocabularyPanelView> page()
    {
        auto view = std::make_unique<VocabularyPanelView>(*session, services);
        view->show();
        waitForReload(*view);
        return view;
    }

    // Runs the event loop until the reload is over or the default time limit of qWaitFor passes. A
    // failed ASSERT leaves only this helper: the test is marked as failed but goes on with its
    // next line.
    static void waitForReload(VocabularyPanelView& view)
    {
        ASSERT_TRUE(QTest::qWaitFor([&view] { return !view.isReloadingLearned(); }));
    }

    // Turns the rows into text in display order. The "learned:" prefix keeps a learned word apart
    // from a saved word of the same spelling, so a test can see a word move from one group to the
    // other.
    static QStringList titles(const VocabularyPanelView& view)
    {
        QStringList out;
        for (const VocabularyPanelView::Entry& entry : view.entries()) {
            if (const auto* s = std::get_if<SavedWord>(&entry))
                out << s->text;
            else if (const auto* l = std::get_if<LearnedWordSummary>(&entry))
                out << QStringLiteral("learned:") + l->word;
            else
                out << VocabularyPanelView::ruleTitle(std::get<ReplacementRule>(entry));
        }
        return out;
    }

    void addTyping(const QString& text)
    {
        // A successful add returns an empty result, hence ASSERT_FALSE. A value would mean that
        // the word was refused.
        ASSERT_FALSE(vocabulary->add(text, VocabularyList::typing));
        // Moves the test clock on so that no two words are added at the same moment. The sort by
        // age in the first test needs that distinct order.
        testplatform::clock().advance(std::chrono::seconds(1));
    }

    // Tests rely on this order: kubectl is the first entry, which removeFirst drops, and grafana
    // is the one left.
    QList<LearnedWordSummary> dictationLearned{{QStringLiteral("kubectl"), 9}, {QStringLiteral("grafana"), 6}};
};

TEST_F(VocabularyPanelTest, ListsLearnedThenSavedThenRulesAndFiltersAndSorts)
{
    addTyping(QStringLiteral("zebra"));
    addTyping(QStringLiteral("Banana"));
    addTyping(QStringLiteral("apple"));
    addTyping(QStringLiteral("iPhone"));
    // The store keeps the newest word first, so last() is zebra, the first one added. The star
    // then lifts it above the alphabetical order.
    vocabulary->toggleStar(vocabulary->typingWords().last().id, VocabularyList::typing); // zebra
    ASSERT_FALSE(vocabulary->addReplacementRule(QStringLiteral("btw"), QStringLiteral("by the way"), false, VocabularyList::typing));
    auto view = page();

    // Learned words come first, by count. The starred zebra leads the saved words, the others
    // follow alphabetically without regard to case (apple, Banana, iPhone), and the rules close
    // the list.
    EXPECT_EQ(titles(*view), (QStringList{QStringLiteral("learned:zorblax"), QStringLiteral("learned:quixotica"),
                                          QStringLiteral("zebra"), QStringLiteral("apple"), QStringLiteral("Banana"),
                                          QStringLiteral("iPhone"), QStringLiteral("btw  →  by the way")}));
    view->toggleSort();
    // mid(2, 4) skips the two learned words and takes the four saved ones. They now run from
    // newest to oldest, and the star no longer matters: zebra, added first, comes last.
    EXPECT_EQ(titles(*view).mid(2, 4), (QStringList{QStringLiteral("iPhone"), QStringLiteral("apple"), QStringLiteral("Banana"),
                                                    QStringLiteral("zebra")}));
    view->toggleSearch();
    struct Case
    {
        QString filter;
        QStringList rows;
    };
    // The filter ignores case and looks inside words, so "BLA" finds zorblax, and "way" finds a
    // rule by its replacement. For the blank filter titles(*view) is evaluated here, before any
    // filter is set, so that row expects the full list.
    const QList<Case> cases{
        {QStringLiteral("way"), {QStringLiteral("btw  →  by the way")}},
        {QStringLiteral("IPH"), {QStringLiteral("iPhone")}},
        {QStringLiteral("  "), titles(*view)},
        {QStringLiteral("BLA"), {QStringLiteral("learned:zorblax")}},
    };
    for (const Case& c : cases) {
        view->searchField()->setText(c.filter);
        EXPECT_EQ(titles(*view), c.rows) << c.filter.toStdString();
    }
    view->searchField()->setText(QStringLiteral("nothing"));
    EXPECT_EQ(labelTexts(*view, QStringLiteral("dictionary-empty-title")), QStringList{QStringLiteral("No matches")});
    // Closing the search must also empty its field, or a hidden filter would go on hiding rows.
    view->toggleSearch();
    EXPECT_EQ(view->searchField()->text(), QString());
}

TEST_F(VocabularyPanelTest, TheComposerAddsWordsAndRulesOrSaysWhyNot)
{
    auto view = page();
    struct Case
    {
        bool correction;
        QString word;
        QString replacement;
        std::optional<QString> banner;
        bool staysOpen;
    };
    // The rows share one page and run in order. "HELLO" is refused only because " hello " was
    // saved just before, and btw with a blank replacement must leave nothing behind, so that the
    // last row can add it. The 51 characters are one over the limit. A blank word closes the
    // composer without any banner.
    const QList<Case> cases{
        {false, QStringLiteral("   "), {}, std::nullopt, false},
        {false, QStringLiteral(" hello "), {}, std::nullopt, false},
        {false, QStringLiteral("HELLO"), {}, QStringLiteral("That word is already saved."), true},
        {false, QString(51, QChar(u'x')), {}, QStringLiteral("Maximum 50 characters."), true},
        {true, QStringLiteral("btw"), QStringLiteral("  "), QStringLiteral("Enter what it should be replaced with."), true},
        {true, QStringLiteral("btw"), QStringLiteral("by the way"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        view->beginAdding();
        view->setAddIsCorrection(c.correction);
        view->addField()->setText(c.word);
        view->correctionField()->setText(c.replacement);
        // Return in the replacement field commits as Return in the word field does.
        Q_EMIT (c.correction ? view->correctionField() : view->addField())->returnPressed();
        EXPECT_EQ(view->banner(), c.banner) << c.word.toStdString();
        EXPECT_EQ(view->bannerIsError(), c.banner.has_value());
        EXPECT_EQ(view->isAdding(), c.staysOpen);
        if (c.staysOpen) {
            // After a refusal the field keeps the text exactly as typed, so the user can correct
            // it instead of starting again.
            EXPECT_EQ(view->addField()->text(), c.word);
        }
    }
    // The saved text is trimmed: " hello " would also match this filter but would not equal the
    // expected entry.
    EXPECT_EQ(titles(*view).filter(QStringLiteral("hello")), QStringList{QStringLiteral("hello")});
    ASSERT_EQ(vocabulary->typingReplacementRules().size(), 1);
    EXPECT_FALSE(vocabulary->typingReplacementRules().first().caseSensitive);

    // Cancel keeps the banner; "Add new" clears it and starts over in word mode.
    view->beginAdding();
    // "hello" is already saved, so this commit fails on purpose and leaves the error banner that
    // the next lines need.
    view->addField()->setText(QStringLiteral("hello"));
    view->commitAdd();
    view->cancelAdding();
    EXPECT_TRUE(view->banner().has_value());
    view->beginAdding();
    EXPECT_EQ(view->banner(), std::nullopt);
    EXPECT_FALSE(view->addIsCorrection());
    EXPECT_EQ(view->wordFieldPlaceholder(), QStringLiteral("Add a word or phrase"));
    view->selectTab(VocabularyPanelView::Tab::dictation);
    EXPECT_TRUE(view->isAdding()) << "the composer survives a tab change";
    EXPECT_EQ(view->addField()->placeholderText(), QStringLiteral("Add a word, name, or term"));
}

TEST_F(VocabularyPanelTest, RenamingAWordToAnotherCaseOfItselfSucceeds)
{
    addTyping(QStringLiteral("iphone"));
    auto view = page();
    // A copy of the word, taken before the edit. The later edit has to fetch the word again,
    // because the store then holds "iPhone".
    const SavedWord word = vocabulary->typingWords().first();
    view->beginEditing(word);
    auto* editor = view->findChild<QLineEdit*>(QStringLiteral("dictionary-row-editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("iphone"));
    // A stray letter is typed and cleared before the new name, so the commit must use the final
    // text of the editor.
    QTest::keyClicks(editor, QStringLiteral("x"));
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("iPhone"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(view->editingID(), std::nullopt);
    // A check for duplicates that ignores case must leave out the word being renamed, or "iPhone"
    // would collide with its own old spelling "iphone".
    EXPECT_EQ(vocabulary->typingWords().first().text, QStringLiteral("iPhone"));

    // An unchanged text ends the edit without asking the store.
    const int announcements = session->announcements;
    view->beginEditing(vocabulary->typingWords().first());
    view->commitEdit(vocabulary->typingWords().first());
    EXPECT_EQ(view->editingID(), std::nullopt);
    EXPECT_EQ(session->announcements, announcements);
}

TEST_F(VocabularyPanelTest, SavingALearnedWordMovesItToTheSavedWords)
{
    auto view = page();
    view->selectTab(VocabularyPanelView::Tab::dictation);
    EXPECT_EQ(titles(*view), (QStringList{QStringLiteral("learned:kubectl"), QStringLiteral("learned:grafana")}));
    // On the Dictation tab saving does two things: the word moves behind the learned ones as a
    // saved word, and its text goes into the key terms preference.
    view->pinLearned(QStringLiteral("kubectl"));
    waitForReload(*view);
    EXPECT_EQ(titles(*view), (QStringList{QStringLiteral("learned:grafana"), QStringLiteral("kubectl")}));
    EXPECT_EQ(session->preferences().elevenLabsSTTKeytermsRaw(), QStringLiteral("kubectl"));
    EXPECT_EQ(view->banner(), QStringLiteral("Saved “kubectl” to your dictionary."));
    EXPECT_FALSE(view->bannerIsError());

    // On the Typing tab the key terms stay as they are; a success that reads like an error is
    // still a success.
    dictationLearned.clear();
    // Replaces the learned typing words with the single word "Enter". The reset comes after the
    // new value is written, as in SetUp.
    testplatform::defaults().setValue(ModelFallback::bigramsKey, QByteArray(R"({"a": {"Enter": 5}})"));
    ModelFallback::resetForTesting();
    view->selectTab(VocabularyPanelView::Tab::typing);
    view->pinLearned(QStringLiteral("Enter"));
    waitForReload(*view);
    EXPECT_EQ(session->preferences().elevenLabsSTTKeytermsRaw(), QStringLiteral("kubectl"));
    EXPECT_EQ(view->banner(), QStringLiteral("Saved “Enter” to your dictionary."));
    EXPECT_FALSE(view->bannerIsError());
    // The same word in another case counts as already saved, so this time the banner is an error.
    view->pinLearned(QStringLiteral("enter"));
    EXPECT_EQ(view->banner(), QStringLiteral("That word is already saved."));
    EXPECT_TRUE(view->bannerIsError());
}

TEST_F(VocabularyPanelTest, RemovingALearnedTypingWordNeverSuggestsItUntilAllowedAgain)
{
    auto view = page();
    view->removeLearned(QStringLiteral("zorblax"));
    waitForReload(*view);
    EXPECT_EQ(view->banner(), QStringLiteral("Removed “zorblax” from learned words."));
    // Removing a typing word also blocks it, and the block is what makes the never-suggest section
    // appear.
    EXPECT_EQ(view->blockedWords(), QStringList{QStringLiteral("zorblax")});
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("dictionary-never-suggest"))->isHidden());
    EXPECT_EQ(titles(*view), QStringList{QStringLiteral("learned:quixotica")});

    view->selectTab(VocabularyPanelView::Tab::dictation);
    // The section belongs to the Typing tab alone: it hides here although zorblax is still
    // blocked.
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("dictionary-never-suggest"))->isHidden());
    view->selectTab(VocabularyPanelView::Tab::typing);
    view->findChild<QAbstractButton*>(QStringLiteral("dictionary-allow-again"))->click();
    QCoreApplication::processEvents();
    catchUp();
    EXPECT_TRUE(view->blockedWords().isEmpty());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("dictionary-never-suggest"))->isHidden());
    view->refreshLearned();
    waitForReload(*view);
    // Lifting the block does not bring the word back. Even after a fresh reload only quixotica is
    // listed.
    EXPECT_EQ(titles(*view), QStringList{QStringLiteral("learned:quixotica")});
}

TEST_F(VocabularyPanelTest, ForgettingADictationWordReloadsFromTheNotificationAlone)
{
    auto view = page();
    view->selectTab(VocabularyPanelView::Tab::dictation);
    const int announcements = session->announcements;
    // Edits the provider's list behind the view's back, without the forget callback, so the
    // notification posted next is the only thing that can make the page reload.
    dictationLearned.removeFirst();
    NotificationCenter::defaultCenter().post(MurnavelNotification::learnedVocabularyDidChange());
    waitForReload(*view);
    EXPECT_EQ(titles(*view), QStringList{QStringLiteral("learned:grafana")});
    EXPECT_EQ(session->announcements, announcements) << "the notification reloads without the change signal";

    // This removal starts in the view instead. The callback from SetUp takes grafana off the list
    // and posts the notification itself.
    view->removeLearned(QStringLiteral("grafana"));
    waitForReload(*view);
    EXPECT_TRUE(view->learnedDictationWords().isEmpty());
}

TEST_F(VocabularyPanelTest, ClearingLearnedTypingWordsKeepsEverythingElse)
{
    addTyping(QStringLiteral("saved"));
    auto view = page();
    view->selectTab(VocabularyPanelView::Tab::dictation); // the menu is there on both tabs
    auto* clear = view->moreMenu()->findChild<QAction*>(QStringLiteral("dictionary-clear-learned"));
    // The answer must be queued before the trigger, which asks at once. Answer 1 backs out and
    // leaves both learned words; answer 0 confirms.
    alerts->queueAnswer(1);
    clear->trigger();
    EXPECT_EQ(view->learnedTypingWords().size(), 2);
    alerts->queueAnswer(0);
    clear->trigger();
    waitForReload(*view);
    EXPECT_TRUE(view->learnedTypingWords().isEmpty());
    // Only the typing side was cleared: the two learned dictation words and the saved word are
    // still there.
    EXPECT_EQ(view->learnedDictationWords().size(), 2);
    EXPECT_EQ(view->banner(), QStringLiteral("Cleared learned typing words."));
    EXPECT_EQ(vocabulary->typingWords().size(), 1);
    EXPECT_EQ(alerts->shown().last().title, QStringLiteral("Clear learned typing words?"));
}

} // namespace

namespace {

TEST_F(VocabularyPanelTest, RowActionsShowUnderThePointerButNeverWhileEditing)
{
    addTyping(QStringLiteral("alpha"));
    auto view = page();
    // Finds a row by its entryID property on each call, so it also works after the rows have been
    // rebuilt. Returns null when no row has that id.
    const auto rowOf = [&view](const QString& id) {
        for (auto* row : view->findChildren<DictionaryRow*>())
            if (row->property("entryID").toString() == id)
                return row;
        // The cast gives both returns the same pointer type, which a lambda without a declared
        // return type needs.
        return static_cast<DictionaryRow*>(nullptr);
    };
    const SavedWord word = vocabulary->typingWords().first();
    const QString id = VocabularyPanelView::entryID(word);
    DictionaryRow* row = rowOf(id);
    ASSERT_NE(row, nullptr);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    // isVisibleTo asks only about the state below the row, so the result does not depend on
    // whether the window itself is on screen.
    EXPECT_TRUE(row->actions()->isVisibleTo(row));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    // They fade out with the row's hover where the row is on screen.
    QElapsedTimer fading;
    // The fade runs in real time, not on the test clock, so the loop polls every 10 ms and gives
    // up after two seconds.
    fading.start();
    while (row->actions()->isVisibleTo(row) && fading.elapsed() < 2000)
        QTest::qWait(10);
    EXPECT_FALSE(row->actions()->isVisibleTo(row));

    view->beginEditing(word);
    // Starting an edit can replace the row widget, so the old pointer must not be used again.
    row = rowOf(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->actions(), nullptr);
    // The pointer enters the row once more, now during the edit. The editor must stay and no icon
    // button may appear.
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_NE(row->editor(), nullptr);
    EXPECT_EQ(row->findChildren<HubIconButton*>().size(), 0);
}

} // namespace
