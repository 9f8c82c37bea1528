/*
 * Checks the decisions made before a suggested word is put into a field. Plan::build takes a
 * Context, with the word, the application and the text before the caret, and yields one of three
 * outcomes: insert, same word or empty word. An insert plan says what to delete, whether a space
 * goes first, which channel to use and how the trailing space follows. The larger rule sets are
 * tables, and two static helpers, for the leading space and the clipboard package, are also tested
 * directly.
 */
#include "focusedfield/suggestioninsertionplan.h"

#include <gtest/gtest.h>

using Plan = SuggestionInsertionPlan;
using Channel = Plan::Channel;
using Trailing = Plan::TrailingSpace;

namespace {

// Builds the plain case, in which the field as read live and the local mirror agree on the tail
// and the partial. Tests then change single members to make the two differ. The tail is expected
// to end with the partial, as the leading space is judged by what stands before it.
Plan::Context typing(const QString& word, const QString& bundleID, const QString& tail, const QString& partial)
{
    Plan::Context c;
    c.word = word;
    c.bundleID = bundleID;
    c.localMirrorTail = tail;
    c.livePrecedingTail = tail;
    c.livePartial = partial;
    c.localPartial = partial;
    return c;
}

// Looks into the variant with get_if, so that a wrong outcome fails the test with a message
// instead of throwing. ADD_FAILURE is used because the ASSERT macros need a function returning
// void; the empty plan returned then merely lets the caller go on.
Plan::Insert insertOf(const Plan& plan)
{
    const auto* insert = std::get_if<Plan::Insert>(&plan.outcome);
    if (!insert) {
        ADD_FAILURE() << "not an insert plan";
        return {};
    }
    return *insert;
}

} // namespace

TEST(SuggestionInsertionPlan, ChannelTrailingSpaceAndDelayPerApplication)
{
    struct Case
    {
        const char* name;
        QString bundleID;
        Channel channel;
        Trailing trailing;
        quint32 delay;
    };
    // An application without a profile is treated like the standard one. The Messages helper
    // matches by prefix and regardless of case, which gives it the channel and the trailing space
    // of Messages, but not its delay: that stays at 20'000 microseconds instead of 50'000.
    const Case cases[] = {
        {"standard application", QStringLiteral("com.apple.TextEdit"), Channel::axReplace, Trailing::immediateAX, 20'000},
        {"no profile", QStringLiteral("org.example.unknown"), Channel::axReplace, Trailing::immediateAX, 20'000},
        {"browser row", QStringLiteral("com.google.Chrome"), Channel::keystrokes, Trailing::deferred, 50'000},
        {"Messages", QStringLiteral("com.apple.MobileSMS"), Channel::keystrokes, Trailing::immediateKeystroke, 50'000},
        {"Messages by prefix", QStringLiteral("com.apple.mobilesms.helper"), Channel::keystrokes,
         Trailing::immediateKeystroke, 20'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto insert = insertOf(Plan::build(typing(QStringLiteral("apple"), c.bundleID, QStringLiteral("I like ap"),
                                                        QStringLiteral("ap"))));
        EXPECT_EQ(insert.word, QStringLiteral("apple"));
        EXPECT_EQ(insert.partialToDelete, QStringLiteral("ap"));
        EXPECT_EQ(insert.partialDeleteCount, 2);
        EXPECT_FALSE(insert.needsLeadingSpace);   // the partial follows a space
        EXPECT_EQ(insert.leadingSpaceDeleteCount, 0);
        EXPECT_EQ(insert.preferredChannel, c.channel);
        EXPECT_EQ(insert.trailingSpace, c.trailing);
        EXPECT_EQ(insert.prePasteDelayMicros, c.delay);
    }
}

TEST(SuggestionInsertionPlan, PartialWordChoice)
{
    // The live partial is what the field reports, the local one what the mirror holds; either may
    // be missing. The expected count is in characters as the user sees them, one for each press of
    // the delete key, not in UTF-16 units.
    struct Case
    {
        const char* name;
        QString word;
        std::optional<QString> live;
        std::optional<QString> local;
        bool isCorrection;
        QString tail;
        std::optional<QString> expectedPartial;
        int expectedCount;
        bool expectedLeadingSpace;
    };
    const Case cases[] = {
        {"case is ignored", QStringLiteral("apple"), QStringLiteral("Ap"), std::nullopt, false, QStringLiteral("I like Ap"),
         QStringLiteral("Ap"), 2, false},
        {"not a prefix: nothing deleted, a space first", QStringLiteral("apple"), QStringLiteral("apx"), std::nullopt,
         false, QStringLiteral("I like apx"), std::nullopt, 0, true},
        {"a correction replaces any partial", QStringLiteral("the"), QStringLiteral("teh"), std::nullopt, true,
         QStringLiteral("I saw teh"), QStringLiteral("teh"), 3, false},
        {"longer of two usable partials", QStringLiteral("there"), QStringLiteral("th"), QStringLiteral("the"), false,
         QStringLiteral("go the"), QStringLiteral("the"), 3, false},
        {"equal length prefers the local one", QStringLiteral("there"), QStringLiteral("Th"), QStringLiteral("th"),
         false, QStringLiteral("go th"), QStringLiteral("th"), 2, false},
        {"combining marks count as one character", QStringLiteral("caf\u00E9s"), QStringLiteral("cafe\u0301"),
         std::nullopt, true, QStringLiteral("a cafe\u0301"), QStringLiteral("cafe\u0301"), 4, false},
        {"emoji before the word", QStringLiteral("hello"), QStringLiteral("he"), std::nullopt, false,
         QStringLiteral("\U0001F600he"), QStringLiteral("he"), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plan::Context context = typing(c.word, QStringLiteral("com.apple.TextEdit"), c.tail, QString());
        // Overwrites what typing() filled in. The helper can only pass strings, and an empty
        // partial is not the same as a missing one.
        context.livePartial = c.live;
        context.localPartial = c.local;
        context.isCorrection = c.isCorrection;
        const auto insert = insertOf(Plan::build(context));
        EXPECT_EQ(insert.partialToDelete, c.expectedPartial);
        EXPECT_EQ(insert.partialDeleteCount, c.expectedCount);
        EXPECT_EQ(insert.needsLeadingSpace, c.expectedLeadingSpace);
        EXPECT_EQ(insert.isCorrection, c.isCorrection);
    }
}

TEST(SuggestionInsertionPlan, SameWordAndEmptyWord)
{
    auto context = typing(QStringLiteral("hello"), QStringLiteral("com.apple.TextEdit"), QStringLiteral("say hello"),
                          QStringLiteral("hello"));
    // The mirror lags behind at "hel" while the field already shows "hello". The word must be
    // recognised as complete, or it would be deleted in part and typed again.
    context.localPartial = QStringLiteral("hel");
    EXPECT_EQ(Plan::build(context).outcome, Plan::Outcome(Plan::SameWord{Trailing::immediateAX}));
    // With the word already there only the trailing space is left to do, and it follows the
    // application's way: deferred in a browser, also when the identifier is in lower case.
    context.bundleID = QStringLiteral("com.google.chrome");
    EXPECT_EQ(Plan::build(context).outcome, Plan::Outcome(Plan::SameWord{Trailing::deferred}));
    // A space after the caret makes another one needless, whatever the application would use.
    context.caretPrecedesWhitespace = true;
    EXPECT_EQ(Plan::build(context).outcome, Plan::Outcome(Plan::SameWord{Trailing::none}));

    // Blanks alone count as no word, and this wins over the partial and the flag still set in the
    // context.
    context.word = QStringLiteral("   ");
    EXPECT_EQ(Plan::build(context).outcome, Plan::Outcome(Plan::EmptyWord{}));
}

TEST(SuggestionInsertionPlan, CaretBeforeWhitespaceDropsOnlyTheTrailingSpace)
{
    auto context = typing(QStringLiteral("apple"), QStringLiteral("com.apple.TextEdit"), QStringLiteral("I like ap"),
                          QStringLiteral("ap"));
    // Taken from the plan without whitespace and changed in one member, so the comparison shows
    // that the flag touches nothing else.
    auto expected = insertOf(Plan::build(context));
    context.caretPrecedesWhitespace = true;
    expected.trailingSpace = Trailing::none;
    EXPECT_EQ(insertOf(Plan::build(context)), expected);
}

TEST(SuggestionInsertionPlan, LeadingSpaceAdjustment)
{
    // The live tail comes first and the mirror is used when it is missing. The raw tail matters
    // where deleting is not allowed. The expected pair is the number of spaces to delete and
    // whether a space has to be typed.
    struct Case
    {
        const char* name;
        int partialCount;
        std::optional<QString> live;
        QString mirror;
        bool canDelete;
        std::optional<QString> raw;
        Plan::LeadingSpaceAdjustment expected;
    };
    const QString threeSpaces = QStringLiteral("word   ");
    // Of three spaces two are deleted, which leaves the one needed. Where deleting is not allowed,
    // the raw tail has to prove that a space is there; without it one is typed. A partial is taken
    // off the tail first: "a ap" leaves "a ", which needs no space, "xap" leaves "x", which does,
    // and "ap" leaves nothing, which does not.
    const Case cases[] = {
        {"three spaces, deleting allowed", 0, threeSpaces, threeSpaces, true, threeSpaces, {2, false}},
        {"not allowed, raw tail ends in a space", 0, threeSpaces, threeSpaces, false, threeSpaces, {0, false}},
        {"not allowed, no raw tail", 0, threeSpaces, threeSpaces, false, std::nullopt, {0, true}},
        {"after a newline", 0, QStringLiteral("line\n"), QStringLiteral("line\n"), true, QStringLiteral("line\n"), {0, false}},
        {"after a letter", 0, QStringLiteral("word"), QStringLiteral("word"), true, QStringLiteral("word"), {0, true}},
        {"empty text", 0, QString(), QString(), true, QString(), {0, false}},
        {"partial after a space", 2, QStringLiteral("a ap"), QString(), true, QStringLiteral("a ap"), {0, false}},
        {"partial glued to a word", 2, QStringLiteral("xap"), QString(), true, QStringLiteral("xap"), {0, true}},
        {"partial is everything", 2, QStringLiteral("ap"), QString(), true, QStringLiteral("ap"), {0, false}},
        {"mirror used without a live tail", 0, std::nullopt, QStringLiteral("word"), false, std::nullopt, {0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Plan::leadingSpaceAdjustment(c.partialCount, c.live, c.mirror, c.canDelete, c.raw), c.expected);
    }
}

TEST(SuggestionInsertionPlan, ProvisionalMirrorAndFlushedSpace)
{
    // A provisional mirror is ignored: with no live partial nothing is deleted.
    Plan::Context context = typing(QStringLiteral("apple"), QStringLiteral("com.apple.TextEdit"), QStringLiteral("x ap"),
                                   QStringLiteral("ap"));
    // The local partial still says "ap". Acting on it would delete two characters that the field
    // may not contain.
    context.livePartial.reset();
    context.localMirrorIsProvisional = true;
    EXPECT_EQ(insertOf(Plan::build(context)).partialDeleteCount, 0);

    // A space just flushed into the field: the live partial is stale and not used.
    context = typing(QStringLiteral("apple"), QStringLiteral("com.apple.TextEdit"), QStringLiteral("x "), QStringLiteral("ap"));
    context.localPartial.reset();
    context.flushedPendingSpaceBeforeNewSuggestion = true;
    const auto insert = insertOf(Plan::build(context));
    EXPECT_EQ(insert.partialDeleteCount, 0);
    // The tail "x " already ends in the flushed space, so another one would double it.
    EXPECT_FALSE(insert.needsLeadingSpace);
}

TEST(SuggestionInsertionPlan, ClipboardWordPackage)
{
    // The "<" shows that the HTML flavour is escaped while the plain text is not.
    const QString word = QStringLiteral("a<b");
    // The deferred space is packed with the word, so the trailing space becomes none and is not
    // added a second time. It is a no-break space because HTML may drop an ordinary one at the end
    // of a run.
    EXPECT_EQ(Plan::clipboardWordPackage(word, Trailing::deferred, true),
              (Plan::ClipboardWordPackage{word + QChar(0x00A0), Trailing::none,
                                          QStringLiteral("<span>a&lt;b&nbsp;</span>"), true}));
    // With the same last argument but an immediate paste, the word stays bare and has no HTML; the
    // space is still to be added by whoever carries out the plan.
    EXPECT_EQ(Plan::clipboardWordPackage(word, Trailing::immediatePaste, true),
              (Plan::ClipboardWordPackage{word, Trailing::immediatePaste, std::nullopt, false}));
}
