/*
 * Exercises the custom keys page and the update notice card through real widgets. The page tests
 * replace the panel store's collection or press the page's buttons, then read the cells, the
 * notifications posted to the session and the stored preference. The card tests push states into
 * an updater and read what the card shows, with a counting driver in place of a real update
 * engine. A driver has to be started before the card's button can ask for a check.
 */
#include "settings/quitpolicy.h"
#include "hub/settings/customkeyspanelview.h"
#include "hub/settings/updatenoticeview.h"
#include "panels/custompanelstore.h"
#include "settings/appupdater.h"
#include "settings/updaterdriver.h"
#include "settingsfixture.h"
#include "typing/murnavelnotifications.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class CustomKeysPageTest : public SettingsFixture
{
protected:
    std::unique_ptr<CustomKeysPanelView> makePage()
    {
        // The size is fixed so that the grid has a known width to lay its cells out in.
        auto page = std::make_unique<CustomKeysPanelView>(session, services.panelStore());
        page->resize(600, 700);
        page->show();
        return page;
    }

    // Each call makes a new id, so keys stay distinct whatever their names. The frame's height of
    // 12 is unlike the 40 expected of a cell, which shows that cells do not take their size from
    // it.
    static PanelButton key(const QString& name)
    {
        PanelButton button;
        button.id = QUuid::createUuid();
        button.frame = {0, 0, 8, 12};
        button.style.name = name;
        return button;
    }
};

TEST_F(CustomKeysPageTest, ListsOnlyTheStripKeys)
{
    auto page = makePage();
    EXPECT_TRUE(page->emptyLabel()->isVisibleTo(page.get()));
    EXPECT_EQ(page->emptyLabel()->text(), QStringLiteral("No custom keys yet."));

    PanelCollection collection = services.panelStore().collection();
    // The next line writes to the first panel, so an empty store has to stop the test here.
    ASSERT_FALSE(collection.panels.isEmpty());
    collection.panels[0].buttons = {key(QStringLiteral("Hello")), key(QStringLiteral("Thanks"))};
    CustomPanel floating;
    floating.id = QUuid::createUuid();
    floating.name = QStringLiteral("Floating");
    floating.buttons = {key(QStringLiteral("Elsewhere"))};
    collection.panels.append(floating);
    // The page was made before this call, so the checks below also prove that an open page follows
    // the store without being built again.
    services.panelStore().setCollection(collection);

    EXPECT_FALSE(page->emptyLabel()->isVisibleTo(page.get()));
    QStringList names;
    for (QWidget* cell : page->grid()->cells()) {
        // The cast is unchecked: the grid hands out plain widgets, and this holds only while its
        // cells are CustomKeyCell objects.
        names.append(static_cast<CustomKeyCell*>(cell)->keyStyle().name);
        EXPECT_EQ(cell->height(), 40);
    }
    // "Elsewhere" is missing because it sits on the second panel. Only the first panel's keys are
    // listed, in their stored order.
    EXPECT_EQ(names, QStringList({u"Hello"_s, u"Thanks"_s}));
    EXPECT_EQ(CustomKeyGrid::columns(110), 1);
    EXPECT_EQ(CustomKeyGrid::columns(236), 2);
    EXPECT_EQ(CustomKeyGrid::columns(500), 4);
}

TEST_F(CustomKeysPageTest, ClickAndDwellDoTheSame)
{
    auto page = makePage();
    EXPECT_EQ(page->editorButton()->objectName(), QStringLiteral("custom-keys-open-editor"));
    click(page->editorButton());
    // The dwell is called by name, so a renamed slot would still compile. The post would then be
    // missing, and the size check below would stop the test before the second entry is read.
    QMetaObject::invokeMethod(page->editorButton(), "dwellFire");
    ASSERT_EQ(session.posts.size(), 2);
    EXPECT_EQ(session.posts.at(0).first, MurnavelNotification::openPanelEditor());
    EXPECT_EQ(session.posts.at(1).first, MurnavelNotification::openPanelEditor());

    EXPECT_EQ(page->panelsSwitch()->objectName(), QStringLiteral("custom-keys-show-panels-button"));
    // Counted before the first toggle, so the comparison at the end covers two dwells and one
    // click: none of them may announce anything.
    const int announcements = session.announcements;
    QMetaObject::invokeMethod(page->panelsSwitch(), "dwellFire");
    EXPECT_TRUE(stored(u"showPanelsButton"_s).toBool());
    EXPECT_TRUE(page->panelsSwitch()->isChecked());
    QMetaObject::invokeMethod(page->panelsSwitch(), "dwellFire");
    EXPECT_FALSE(stored(u"showPanelsButton"_s).toBool());
    click(page->panelsSwitch());
    EXPECT_TRUE(stored(u"showPanelsButton"_s).toBool());
    EXPECT_EQ(session.announcements, announcements);
}

// A driver that counts the interactive checks.
class CountingDriver : public UpdaterDriver
{
public:
    explicit CountingDriver(int& checks) : m_checks(checks) {}
    // Reports success at once and leaves the string untouched, so the updater goes on with this
    // driver.
    StartResult start(QString&) override { return StartResult::started; }
    void checkForUpdates() override { ++m_checks; }
    // Left uncounted, so a background check could not be mistaken for one the user asked for.
    void checkForUpdatesInBackground() override {}

private:
    // Refers to the fixture's counter, because the updater takes the driver over and the test
    // keeps no pointer to ask.
    int& m_checks;
};

class UpdateNoticeTest : public ::testing::Test
{
protected:
    AppUpdater updates{AppUpdater::BuildValues{QStringLiteral("com.murnavel.app"), QStringLiteral("updates.example.org")}};
    int checks = 0;
    int installs = 0;

    // The flag is shared by the whole process. Left true by the restart click, it would leak into
    // later tests.
    void TearDown() override { QuitPolicy::explicitQuitRequested = false; }

    // Separate from the fixture's construction, so a test can first see how the card behaves
    // without a driver. The identifier is the same one the build values hold.
    void startDriver()
    {
        updates.start(QStringLiteral("com.murnavel.app"),
                      [this](AppUpdater&) { return std::make_unique<CountingDriver>(checks); });
    }
};

TEST_F(UpdateNoticeTest, CardFollowsTheStateAndOneDismissal)
{
    QWidget host;
    // The host owns the card and is local to the test, so both are gone before the fixture's
    // updater is.
    auto* card = new UpdateNoticeView(updates, &host);
    host.show();
    EXPECT_FALSE(card->isVisible());
    // With no version on offer there is nothing to dismiss, and the call must not record one.
    card->dismiss();
    EXPECT_FALSE(updates.dismissedVersion().has_value());

    updates.updateAvailable(QStringLiteral("2.0"));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Murnavel 2.0 is available"));
    EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("Install it when you're ready."));
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Update"));
    EXPECT_EQ(card->closeButton()->toolTip(), QStringLiteral("Hide until the next version"));

    // Without a driver, u"Update"_s does nothing; with one, it asks for the check.
    card->actionButton()->click();
    EXPECT_EQ(checks, 0);
    startDriver();
    card->actionButton()->click();
    // One, not two: the click made before the driver started was dropped, not kept for later.
    EXPECT_EQ(checks, 1);

    card->closeButton()->click();
    EXPECT_FALSE(card->isVisible());
    // The same version, ready, stays hidden; another version shows.
    updates.updateReady(QStringLiteral("2.0"), [this] { ++installs; });
    EXPECT_FALSE(card->isVisible());
    updates.updateReady(QStringLiteral("2.1"), [this] { ++installs; });
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Murnavel 2.1 is ready"));
    EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("Restart to finish updating. It takes a few seconds."));
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Restart now"));
    EXPECT_EQ(card->closeButton()->toolTip(), QStringLiteral("Hide. The update installs the next time Murnavel quits."));

    // u"Restart now"_s installs once.
    card->actionButton()->click();
    card->actionButton()->click();
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(QuitPolicy::explicitQuitRequested.load());
    EXPECT_TRUE(card->isVisible());
}

} // namespace

namespace {

TEST_F(UpdateNoticeTest, CardShowsTheFeedsTextPlainAndItsDetailInTwoLinesAtMost)
{
    QWidget host;
    host.resize(520, 200);
    auto* card = new UpdateNoticeView(updates, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(card);
    // The stretch takes the spare height. Without it the layout could make the card taller than it
    // needs, and the height checks below would prove nothing.
    layout->addStretch();
    host.show();

    // Markup in the version is text: no link, no tag.
    const QString marked = QStringLiteral("2.4<a href='https://evil.example'>x</a>");
    updates.updateAvailable(marked);
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Murnavel ") + marked + QStringLiteral(" is available"));
    EXPECT_EQ(card->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->detailLabel()->textFormat(), Qt::PlainText);

    // Why it will not install itself replaces the offer's detail.
    updates.setUpdateNote(QStringLiteral("This copy belongs to the system, so Update opens the download."));
    EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("This copy belongs to the system, so Update opens the download."));

    // However long, the detail takes two lines and ends in an ellipsis.
    const QString longNote = QStringLiteral("Its download failed the signature check, so nothing was installed. ").repeated(6);
    updates.setUpdateNote(longNote);
    // A changed text reaches the layout through posted events, so the label's height is current
    // only once these have run.
    QCoreApplication::processEvents();
    QLabel* detail = card->detailLabel();
    const QFontMetrics metrics(detail->font());
    EXPECT_EQ(detail->text(), longNote);   // what assistive tools read stays whole
    // Two pixels are allowed for rounding. The next check sets the lower bound, so a label stuck
    // at one line fails too.
    EXPECT_LE(detail->height(), 2 * metrics.lineSpacing() + 2);
    EXPECT_GT(detail->height(), metrics.lineSpacing());
    const QStringList lines = card->detailLines();
    ASSERT_EQ(lines.size(), 2);
    // The first line is an uncut start of the note. The second carries the ellipsis, and has to
    // fit the label's width with it.
    EXPECT_TRUE(longNote.startsWith(lines[0]));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(lines[1]), detail->contentsRect().width());
    updates.setUpdateNote(QStringLiteral("Short."));
    QCoreApplication::processEvents();
    EXPECT_LE(detail->height(), metrics.lineSpacing() + 2);
    EXPECT_EQ(card->detailLines(), QStringList{QStringLiteral("Short.")});
    // Clearing the note brings the offer's own detail back, so a note covers that text without
    // replacing it for good.
    updates.setUpdateNote(std::nullopt);
    EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("Install it when you're ready."));
}

} // namespace
