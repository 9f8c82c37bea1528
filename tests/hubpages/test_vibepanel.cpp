/*
 * Checks that the cards of VibePanelView and the stored preferences agree in both directions. Each
 * test builds a page over the fixture's session and moves between tabs with selectTab. One test
 * clicks cards and compares the page's selection, the preferences object and the raw stored text,
 * while the other starts from preferences that fit no card. The session's announcement count tells
 * a write from a mere change of view.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/pages/vibepanelview.h"
#include "pagefixture.h"
#include "settings/userpreferences.h"

#include <QTest>

namespace {

class VibePanelTest : public HubPageTest
{
protected:
    // Collects every selected card instead of stopping at the first, so comparing the result with
    // a one-item list also fails when two cards are selected or none is.
    static QStringList selectedTitles(const VibePanelView& page)
    {
        QStringList out;
        for (HubChunkyCardButton* card : page.cards())
            if (VibePanelView::isSelected(card))
                out << card->accessibleName();
        return out;
    }

    static QStringList titles(const VibePanelView& page)
    {
        QStringList out;
        for (HubChunkyCardButton* card : page.cards())
            out << card->accessibleName();
        return out;
    }

    QString stored(const QString& key) const { return testplatform::defaults().object(key).toString(); }
};

TEST_F(VibePanelTest, EveryCardWritesItsValueOnlyForItsOwnTab)
{
    VibePanelView page(*session);
    page.show();
    EXPECT_EQ(page.selectedTab(), VibePanelView::Tab(VibeContext::personal));
    for (const VibePanelView::Tab& tab : VibePanelView::allTabs()) {
        page.selectTab(tab);
        // Nothing has been clicked yet, so this is the default of each tab: Casual where the tab
        // holds a context, Light for AutoPolish.
        EXPECT_EQ(selectedTitles(page),
                  QStringList{std::holds_alternative<VibeContext>(tab) ? QStringLiteral("Casual") : QStringLiteral("Light")})
            << "defaults";
    }

    struct Case
    {
        VibePanelView::Tab tab;
        QStringList cards;
        QString key;
    };
    const QList<Case> cases{
        {VibeContext::personal, {QStringLiteral("Casual"), QStringLiteral("very casual"), QStringLiteral("Playful!!")},
         QStringLiteral("vibeTonePersonal")},
        {VibeContext::work, {QStringLiteral("Formal."), QStringLiteral("Casual"), QStringLiteral("Playful!!")},
         QStringLiteral("vibeToneWork")},
        {VibeContext::email, {QStringLiteral("Formal."), QStringLiteral("Casual"), QStringLiteral("Playful!!")},
         QStringLiteral("vibeToneEmail")},
        {VibeContext::other, {QStringLiteral("Formal."), QStringLiteral("Casual"), QStringLiteral("Playful!!")},
         QStringLiteral("vibeToneOther")},
        {VibePanelView::AutoPolish{}, {QStringLiteral("None"), QStringLiteral("Light"), QStringLiteral("Medium")},
         QStringLiteral("polishIntensity")},
    };
    // Indexed by the enum value of VibeTone, not by card position. On the personal tab Casual is
    // card 0 but entry 1 here, so reordering the enum breaks the lookup.
    const QStringList rawTones{QStringLiteral("formal"), QStringLiteral("casual"), QStringLiteral("veryCasual"),
                               QStringLiteral("playful")};
    const QStringList rawIntensities{QStringLiteral("none"), QStringLiteral("light"), QStringLiteral("medium")};
    for (const Case& c : cases) {
        page.selectTab(c.tab);
        ASSERT_EQ(titles(page), c.cards);
        for (int i = 0; i < c.cards.size(); ++i) {
            const int before = session->announcements;
            page.cards().at(i)->click();
            catchUp();
            EXPECT_EQ(selectedTitles(page), QStringList{c.cards.at(i)});
            // One click gives exactly one announcement. That includes the very first click, on the
            // Casual card that the personal tab already shows as selected by default.
            EXPECT_EQ(session->announcements, before + 1);
            const QString raw = stored(c.key);
            if (const auto* context = std::get_if<VibeContext>(&c.tab)) {
                const VibeTone tone = availableTones(*context).at(i);
                EXPECT_EQ(session->preferences().vibeTone(*context), tone);
                EXPECT_EQ(raw, rawTones.at(int(tone)));
            } else {
                // The polish cards stand in enum order, so the card index doubles as the expected
                // enum value and as the index into rawIntensities.
                EXPECT_EQ(int(session->preferences().polishIntensity()), i);
                EXPECT_EQ(raw, rawIntensities.at(i));
            }
        }
    }
    // Each context kept its own last choice: the last card of each.
    EXPECT_EQ(session->preferences().vibeTone(VibeContext::personal), VibeTone::playful);
    EXPECT_EQ(session->preferences().vibeTone(VibeContext::work), VibeTone::playful);
}

TEST_F(VibePanelTest, AToneTheContextDoesNotOfferSelectsNoCard)
{
    // The personal tab has no Formal card and the work tab no very casual one, yet the preferences
    // accept both. The page must then show no selection rather than mark some other card.
    session->preferences().setVibeTone(VibeTone::formal, VibeContext::personal);
    session->preferences().setVibeTone(VibeTone::veryCasual, VibeContext::work);
    VibePanelView page(*session);
    EXPECT_TRUE(selectedTitles(page).isEmpty());
    page.selectTab(VibeContext::work);
    EXPECT_TRUE(selectedTitles(page).isEmpty());
    const int before = session->announcements;
    page.selectTab(VibeContext::email);
    EXPECT_EQ(session->announcements, before) << "switching tabs writes nothing";
}

} // namespace
