/*
 * Exercises the inserts page directly, without a shell around it, on top of the fixture's store
 * and services. Most steps follow one path: open the composer for a new or existing insert, fill
 * in its two fields, commit, then read the banner, the composing state and the listed triggers. A
 * refused commit leaves a banner and an open composer, while a saved one closes the composer and
 * leaves no banner. The other tests cover search, the multi-word warning, keyboard focus and the
 * row actions.
 */
#include "hub/pages/insertspanelview.h"
#include "hub/pages/pagewidgets.h"
#include "pagefixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class InsertsPanelTest : public HubPageTest
{
protected:
    // Fills in the fields and commits, but does not open the composer. Call beginAdding() or
    // beginEditing() first, as that decides whether the commit adds an insert or changes one.
    static void compose(InsertsPanelView& page, const QString& trigger, const QString& expansion)
    {
        page.triggerField()->setText(trigger);
        page.expansionField()->setPlainText(expansion);
        page.commit();
    }

    // Lists what the page shows at this moment, so the result depends on the selected tab and the
    // search text, and keeps the page's order.
    static QStringList triggers(const InsertsPanelView& page)
    {
        QStringList out;
        for (const TextInsert& insert : page.filteredInserts())
            out << insert.trigger;
        return out;
    }
};

TEST_F(InsertsPanelTest, TheComposerShowsTheStoresRefusalsAndKeepsTheDrafts)
{
    InsertsPanelView page(*session, services);
    EXPECT_EQ(page.selectedTab(), InsertsPanelView::Tab::typing);
    EXPECT_FALSE(page.isComposing());
    EXPECT_EQ(page.banner(), std::nullopt);

    struct Case
    {
        QString trigger;
        QString expansion;
        // No value means that the insert is saved and the composer closes.
        std::optional<QString> banner;
    };
    const QString sixty(60, QChar(u'a'));
    // The limits are tried from both sides: 61 characters of trigger are refused and 60 pass, 4001
    // of text are refused and 4000 pass. With both fields empty the trigger is reported first, and
    // text made of newlines counts as empty. The order matters at the end, since "SIG" clashes
    // only because "  sig  " was saved as "sig" just before, which shows that triggers are trimmed
    // and compared without case.
    const QList<Case> cases{
        {{}, {}, QStringLiteral("Enter a trigger word first.")},
        {sixty + u'a', QStringLiteral("x"), QStringLiteral("Trigger can be at most 60 characters.")},
        {QStringLiteral("nl"), QStringLiteral("\n\n"), QStringLiteral("Enter the text to insert.")},
        {QStringLiteral("long"), QString(4001, QChar(u'x')), QStringLiteral("Inserted text can be at most 4000 characters.")},
        {sixty, QString(4000, QChar(u'x')), std::nullopt},
        {QStringLiteral("  sig  "), QStringLiteral("Best, Ada"), std::nullopt},
        {QStringLiteral("SIG"), QStringLiteral("again"), QStringLiteral("You already have an insert with that trigger.")},
    };
    for (const Case& c : cases) {
        page.beginAdding();
        compose(page, c.trigger, c.expansion);
        EXPECT_EQ(page.banner(), c.banner) << c.trigger.left(10).toStdString();
        EXPECT_EQ(page.isComposing(), c.banner.has_value());
        if (c.banner) {
            // The field keeps the text exactly as typed, so the user can correct it.
            EXPECT_EQ(page.triggerField()->text(), c.trigger);
            EXPECT_EQ(child<QLabel>(page, QStringLiteral("inserts-banner"))->text(), *c.banner);
        }
    }
    EXPECT_EQ(triggers(page), (QStringList{sixty, QStringLiteral("sig")}));
    // Two of the seven cases were saved, so the five refusals must not have announced anything.
    EXPECT_EQ(session->announcements, 2);

    // The same trigger on the Dictation tab is another scope.
    page.selectTab(InsertsPanelView::Tab::dictation);
    page.beginAdding();
    compose(page, QStringLiteral("sig"), QStringLiteral("Dictated signature"));
    EXPECT_EQ(page.banner(), std::nullopt);
}

TEST_F(InsertsPanelTest, TheLimitStopsAddingButNotEditing)
{
    // add() gives back a refusal, so a false result means success. Odd numbers go to Typing and
    // even ones to Dictation, which puts 100 on each tab. The refusal below therefore shows that
    // the limit of 200 counts both tabs together.
    for (int i = 0; i < InsertsStore::maxInserts; ++i)
        ASSERT_FALSE(inserts->add(QStringLiteral("t%1").arg(i), QStringLiteral("x"),
                                  i % 2 ? InsertsStore::Scope::typing : InsertsStore::Scope::dictation));
    InsertsPanelView page(*session, services);
    page.beginAdding();
    compose(page, QStringLiteral("fresh"), QStringLiteral("x"));
    EXPECT_EQ(page.banner(), QStringLiteral("Limit reached (200 inserts)."));

    // A copy, because the trigger is still needed after the page has started to edit the insert.
    const TextInsert first = page.filteredInserts().first();
    // Starting an edit also clears the limit banner left by the refused add.
    page.beginEditing(first);
    EXPECT_EQ(page.banner(), std::nullopt);
    compose(page, first.trigger.toUpper(), QStringLiteral("changed")); // its own trigger in other case
    EXPECT_EQ(page.banner(), std::nullopt);
    EXPECT_FALSE(page.isComposing());
}

TEST_F(InsertsPanelTest, AnInsertOfBothScopesStaysUniqueInEachScopeItCarries)
{
    ASSERT_FALSE(inserts->add(QStringLiteral("addr"), QStringLiteral("1 Main St"), InsertsStore::Scope::typing));
    ASSERT_FALSE(inserts->add(QStringLiteral("home"), QStringLiteral("at home"), InsertsStore::Scope::dictation));
    // A file whose "addr" insert carries both scopes.
    QList<TextInsert> all = inserts->inserts();
    // Changes a local copy of the list, so the fixture's own store keeps "addr" on Typing alone.
    for (TextInsert& insert : all)
        if (insert.trigger == u"addr")
            insert.appliesToDictation = true;
    // The file is written before the second store is created, so that store can start from it.
    testplatform::writeFile(testplatform::dataPath() + u'/' + InsertsStore::fileName.toString(), InsertsStore::encode(all));
    InsertsStore both;
    // The page has to work on the new store, so the pointer is changed before the page is built.
    // The store is declared first and thus outlives the page.
    services.inserts = &both;
    InsertsPanelView page(*session, services);

    // "home" belongs to Dictation alone, so the first insert listed here is "addr".
    page.beginEditing(page.filteredInserts().first()); // edited on the Typing tab
    // Typing has no "home", yet the rename is refused: the insert is on Dictation too, where
    // "HOME" clashes with "home".
    compose(page, QStringLiteral("HOME"), QStringLiteral("1 Main St"));
    EXPECT_EQ(page.banner(), QStringLiteral("You already have an insert with that trigger."));
    // The refusal left the edit open, so this commit still changes the same insert and needs no
    // second beginEditing().
    compose(page, QStringLiteral("office"), QStringLiteral("1 Main St"));
    EXPECT_EQ(page.banner(), std::nullopt);
    page.selectTab(InsertsPanelView::Tab::dictation);
    // "office" turning up here shows that an edit made on the Typing tab keeps the Dictation scope
    // and renames the insert there too.
    EXPECT_EQ(triggers(page), (QStringList{QStringLiteral("home"), QStringLiteral("office")}));
}

TEST_F(InsertsPanelTest, SearchMatchesTriggerOrExpansionAndSpacesListEverything)
{
    ASSERT_FALSE(inserts->add(QStringLiteral("sig"), QStringLiteral("Best"), InsertsStore::Scope::typing));
    ASSERT_FALSE(inserts->add(QStringLiteral("cya"), QStringLiteral("Sig off later"), InsertsStore::Scope::typing));
    ASSERT_FALSE(inserts->add(QStringLiteral("addr"), QStringLiteral("1 Main St"), InsertsStore::Scope::typing));
    InsertsPanelView page(*session, services);
    page.toggleSearch();
    EXPECT_TRUE(page.showsSearch());
    page.searchField()->setText(QStringLiteral("SIG"));
    // "sig" matches by its trigger and "cya" by its text, "Sig off later", both without regard to
    // case. "cya" comes first although it was added later, so the list is not in order of adding.
    EXPECT_EQ(triggers(page), (QStringList{QStringLiteral("cya"), QStringLiteral("sig")}));
    page.searchField()->setText(QStringLiteral("   "));
    // The search text is trimmed before matching, so spaces filter nothing out.
    EXPECT_EQ(triggers(page).size(), 3);
    page.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(labelTexts(page, QStringLiteral("inserts-empty-title")), QStringList{QStringLiteral("No matches")});
    page.toggleSearch();
    EXPECT_EQ(page.searchField()->text(), QString()) << "hiding the field empties it";

    // On an empty tab, spaces still count as a search.
    page.selectTab(InsertsPanelView::Tab::dictation);
    EXPECT_EQ(labelTexts(page, QStringLiteral("inserts-empty-title")), QStringList{QStringLiteral("No inserts yet")});
    page.toggleSearch();
    page.searchField()->setText(QStringLiteral(" "));
    EXPECT_EQ(labelTexts(page, QStringLiteral("inserts-empty-title")), QStringList{QStringLiteral("No matches")});
}

TEST_F(InsertsPanelTest, MultiWordWarningTabTapAndFocus)
{
    InsertsPanelView page(*session, services);
    page.show();
    // Qt gives keyboard focus only within the active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto* warning = child<QLabel>(page, QStringLiteral("inserts-multiword-warning"));

    click(page, QStringLiteral("inserts-add-new"));
    // Focus may arrive on a later turn of the event loop, hence a wait instead of a direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.triggerField()->hasFocus(); }));
    EXPECT_EQ(child<QAbstractButton>(page, QStringLiteral("inserts-commit"))->text(), QStringLiteral("Add insert"));
    page.triggerField()->setText(QStringLiteral("  sig  "));
    // Spaces at the ends do not make a trigger multi-word; only a space between words brings up
    // the warning. A tab between them, tried further down, does not.
    EXPECT_FALSE(warning->isVisibleTo(&page));
    page.triggerField()->setText(QStringLiteral("on my way"));
    EXPECT_TRUE(warning->isVisibleTo(&page));
    page.triggerField()->setText(QStringLiteral("on\tway"));
    EXPECT_FALSE(warning->isVisibleTo(&page));
    page.triggerField()->setText(QStringLiteral("on my way"));
    page.expansionField()->setPlainText(QStringLiteral("Coming!"));
    page.commit();
    EXPECT_EQ(page.banner(), std::nullopt) << "the warning does not block saving";

    page.selectTab(InsertsPanelView::Tab::dictation);
    page.beginAdding();
    page.triggerField()->setText(QStringLiteral("on my way"));
    // The same trigger that warned on Typing gives no warning on the Dictation tab.
    EXPECT_FALSE(warning->isVisibleTo(&page));

    // A failed save's banner outlives Cancel; a tap on the selected tab closes the composer and clears it.
    page.triggerField()->clear();
    page.commit();
    ASSERT_TRUE(page.banner().has_value());
    page.cancelComposing();
    EXPECT_TRUE(page.banner().has_value());
    page.beginAdding();
    page.triggerField()->setText(QStringLiteral("draft"));
    page.commit();
    // Dictation is already selected, so this is a tap on the current tab and not a change of tab.
    click(page, QStringLiteral("inserts-tab-dictation"));
    EXPECT_FALSE(page.isComposing());
    EXPECT_EQ(page.triggerField()->text(), QString());
    EXPECT_EQ(page.banner(), std::nullopt);

    // The pencil opens the composer in edit mode, focused.
    page.selectTab(InsertsPanelView::Tab::typing);
    page.beginEditing(page.filteredInserts().first());
    // Focus is dropped by hand right after the edit starts, so the wait can succeed only if the
    // page sets it again once the event loop runs.
    page.triggerField()->clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.triggerField()->hasFocus(); }));
    EXPECT_EQ(child<QAbstractButton>(page, QStringLiteral("inserts-commit"))->text(), QStringLiteral("Save"));
}

TEST_F(InsertsPanelTest, RowsShowTheirActionsOnlyUnderThePointerAndDeleteAtOnce)
{
    ASSERT_FALSE(inserts->add(QStringLiteral("a"), QStringLiteral("line one\nline two"), InsertsStore::Scope::typing));
    ASSERT_FALSE(inserts->add(QStringLiteral("b"), QStringLiteral("x"), InsertsStore::Scope::typing));
    ASSERT_FALSE(inserts->add(QStringLiteral("c"), QStringLiteral("y"), InsertsStore::Scope::typing));
    InsertsPanelView page(*session, services);
    auto* list = child<HubRowsCard>(page, QStringLiteral("inserts-list"));
    // Dividers stand between rows, so three rows have two and the deletion at the end leaves one.
    EXPECT_EQ(list->dividerCount(), 2);
    EXPECT_EQ(InsertRow::expansionLine(QStringLiteral("line one\nline two")), QStringLiteral("line one line two"));

    auto* row = page.findChildren<InsertRow*>().first();
    // The page is never shown in this test, so isVisible() would be false throughout.
    // isVisibleTo() asks whether the actions would show if the row did.
    EXPECT_FALSE(row->actions()->isVisibleTo(row));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->actions()->isVisibleTo(row));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->actions()->isVisibleTo(row));

    // The row is not used after this click, because its insert is gone. The list card is read
    // again below, so it has to survive the update of its rows.
    row->findChild<QAbstractButton*>(QStringLiteral("insert-delete"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(triggers(page), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(list->dividerCount(), 1);
}

} // namespace
