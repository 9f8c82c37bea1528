#include "history/dictationaudioarchive.h"
#include "hub/hubshellview.h"
#include "hub/hubsidebarview.h"
#include "hub/pages/hubcontentservices.h"
#include "pagefixture.h"
#include "prediction/modelfallback.h"

#include <QTest>

namespace {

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
        HubPageTable pages = HubPageTable::standard();
        addHubContentPages(pages, services);
        return pages;
    }

    // A few days of dictation, inserts on both tabs, saved and learned words and a rule.
    void fillFixture()
    {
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
        TranscriptionRecord failed = make({}, at(0, 9, 12), QStringLiteral("Mail"));
        failed.failureReason = QStringLiteral("The network connection was lost.");
        failed.audioFilename = DictationAudioArchive::fileName(failed.id);
        testplatform::writeFile(DictationAudioArchive::audioDirectory() + u'/' + *failed.audioFilename, "caf");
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
        vocabulary->toggleStar(vocabulary->typingWords().at(1).id, VocabularyList::typing);
        (void)vocabulary->addReplacementRule(QStringLiteral("btw"), QStringLiteral("by the way"), false, VocabularyList::typing);
        testplatform::defaults().setValue(ModelFallback::bigramsKey, QByteArray(R"({"a": {"grafana": 6}})"));
        testplatform::defaults().setValue(ModelFallback::blocklistKey, QStringList{QStringLiteral("teh")});
        ModelFallback::resetForTesting();
        vocabulary->setLearnedTypingWordsProvider(
            [](int limit, int minimumScore) { return ModelFallback::learnedWordSummaries(limit, minimumScore); });
    }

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
        shell.sidebar()->row(destination)->click();
        ASSERT_NE(shell.page(), nullptr);
        EXPECT_EQ(shell.page()->objectName(), name);
    }
}

// Writes the four pages at 1200 × 800 on a small fixture into $MURNAVEL_HUB_PAGES_SCREENSHOTS
// (run under Xvfb with QT_QPA_PLATFORM=xcb; see docs/development.md). Skipped when unset.
TEST_F(HubPagesShellTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("MURNAVEL_HUB_PAGES_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "MURNAVEL_HUB_PAGES_SCREENSHOTS not set";
    testplatform::userIdentity().setFullUserName(QStringLiteral("Ada Lovelace"));
    fillFixture();
    HubShellView shell(*session, table());
    shell.setFixedSize(1200, 800);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    const QList<QPair<HubDestination, QString>> pages{
        {HubDestination::history, QStringLiteral("hub-transcripts.png")},
        {HubDestination::inserts, QStringLiteral("hub-inserts.png")},
        {HubDestination::vibe, QStringLiteral("hub-vibe.png")},
        {HubDestination::vocabulary, QStringLiteral("hub-dictionary.png")},
    };
    for (const auto& [destination, file] : pages) {
        shell.select(destination);
        QTest::qWait(300);
        ASSERT_TRUE(shell.grab().save(folder + u'/' + file)) << file.toStdString();
    }
}

} // namespace
