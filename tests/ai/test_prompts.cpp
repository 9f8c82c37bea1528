/*
 * Guards the prompt texts against damage such as lost dashes, changed quotes or an extra final
 * line feed, and checks how the user's text is wrapped for different kinds of rewrite.
 */
#include "aitest.h"

#include "ai/dictationpolishservice.h"
#include "ai/prompttemplates.h"

// The prompts are checked for signs of a mangled copy, not restated.
TEST(PromptTemplatesTest, PromptsKeepTheirSpecialCharactersAndNoFinalLineFeed)
{
    // Goes over the enum's own list of cases, so a newly added kind is checked as well.
    for (const RewriteKind kind : allCases<RewriteKind>()) {
        SCOPED_TRACE(toRaw(kind).toStdString());
        const QString prompt = PromptTemplates::systemPreamble(kind);
        EXPECT_FALSE(prompt.isEmpty());
        EXPECT_FALSE(prompt.endsWith(u'\n'));
        EXPECT_FALSE(prompt.contains(u'\u2019'));   // apostrophes are plain
    }
    const QString reply = PromptTemplates::systemPreamble(RewriteKind::reply);
    EXPECT_EQ(reply.count(u'\u2014'), 2);
    // The dashes in this prompt follow the word before them without a space.
    EXPECT_FALSE(reply.contains(QString::fromUtf16(u" \u2014")));
    EXPECT_TRUE(reply.contains(QString::fromUtf16(u"\u201CDear \u2026\u201D")));
    EXPECT_TRUE(PromptTemplates::systemPreamble(RewriteKind::toneWarm).contains(QString::fromUtf16(u"tone\u2014approachable")));
    EXPECT_TRUE(PromptTemplates::systemPreamble(RewriteKind::bullets).endsWith(u"leading with \"- \" or \"* \"."));
}

TEST(PromptTemplatesTest, UserMessages)
{
    // Empty text still gets its heading, so the message is not empty.
    EXPECT_EQ(PromptTemplates::userMessage(QString(), RewriteKind::fix), QStringLiteral("Text to transform:\n\n"));
    const QString ask = QStringLiteral("  write a haiku\n");
    // A free request goes out exactly as typed, with its outer spaces and line feed.
    EXPECT_EQ(PromptTemplates::userMessage(ask, RewriteKind::askAI), ask);
    const QString reply = PromptTemplates::userMessage(QStringLiteral("Lunch?"), RewriteKind::reply);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("Message to reply to:\n\nLunch?\n\nWrite a reply")));
    EXPECT_TRUE(reply.endsWith(QStringLiteral("do not repeat or rewrite the incoming text.")));
}

TEST(PromptTemplatesTest, PolishBasePromptIsWhole)
{
    const QString base = DictationPolishService::basePrompt();
    // Counted in UTF-8 bytes, so each of the six dashes checked below weighs three. A deliberate
    // edit of the prompt has to change this number too.
    EXPECT_EQ(base.toUtf8().size(), 1564);
    EXPECT_FALSE(base.endsWith(u'\n'));
    EXPECT_TRUE(base.contains(QStringLiteral("capitalization.\n\nRules:\n- Preserve")));
    EXPECT_EQ(base.count(u'\u2014'), 6);
    EXPECT_FALSE(base.contains(u'\u201C'));
    EXPECT_FALSE(base.contains(u'\u2019'));
}
