/*
 * Checks the texts a notice derives from a correction outcome, when no notice is made at all, and
 * that notices built from equal outcomes still compare unequal.
 */
#include "vocabularytest.h"

#include "vocabulary/learnednotice.h"

TEST(LearnedNotice, KindTitleAndAnnouncement)
{
    using Rule = DictationCorrectionOutcome::Rule;
    struct Case
    {
        const char* name;
        DictationCorrectionOutcome outcome;
        QString title;
        QString announcement;
    };
    // With both a word and a rule set, the rule decides: the second row shows the pair with an
    // arrow and never mentions the Dictionary.
    const Case cases[] = {
        {"word", {u"Zorblax"_s, std::nullopt}, u"Learned \u201CZorblax\u201D"_s,
         u"Learned \u201CZorblax\u201D. Added to your Dictionary."_s},
        {"rule wins over word", {u"Kubernetes"_s, Rule{u"cubernetes"_s, u"Kubernetes"_s}},
         u"\u201Ccubernetes\u201D \u2192 \u201CKubernetes\u201D"_s,
         u"\u201Ccubernetes\u201D \u2192 \u201CKubernetes\u201D. Fixed automatically from now on."_s},
        {"empty word kept as is", {QString(), std::nullopt}, u"Learned \u201C\u201D"_s,
         u"Learned \u201C\u201D. Added to your Dictionary."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = LearnedNotice::make(c.outcome);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title(), c.title);
        EXPECT_EQ(notice->announcement(), c.announcement);
        EXPECT_EQ(notice->outcome, c.outcome);
    }
    // A default outcome has neither word nor rule, so nothing is made. An empty word that is
    // present, as in the third row, still gives a notice.
    EXPECT_FALSE(LearnedNotice::make({}));
}

TEST(LearnedNotice, EqualOnlyByIdentity)
{
    const DictationCorrectionOutcome outcome{u"Zorblax"_s, std::nullopt};
    const auto a = LearnedNotice::make(outcome);
    const auto b = LearnedNotice::make(outcome);
    EXPECT_EQ(a->kind, b->kind);
    // Kind and outcome match here, so a comparison by content would wrongly merge two separate
    // events.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *a);
}
