/*
 * Covers text replacement at three levels: the engine that rewrites a whole text with a list of
 * rules, the store's checks when a rule is added, and the lookup of a single typed word. Engine
 * cases build their rules directly, so they can include a blank replacement that the store would
 * refuse. Store cases add rules through addReplacementRule, where no value means success. The
 * order in which the store keeps its rules matters later, because the first match wins the lookup.
 */
#include "vocabularytest.h"

#include "vocabulary/replacementruleengine.h"

namespace {

// Each rule gets a fresh id, and its last member stays at the default; the engine cases vary only
// the texts, the flag and the list order.
ReplacementRule rule(const QString& from, const QString& to, bool caseSensitive = false)
{
    return ReplacementRule{QUuid::createUuid(), from, to, caseSensitive, {}};
}

} // namespace

class RulesTest : public VocabularyTest
{
};

TEST_F(RulesTest, EngineRewritesWholeWordsLiterallyAndChains)
{
    struct Case
    {
        const char* name;
        QString text;
        QList<ReplacementRule> rules;
        QString expected;
    };
    // A single-word source must not touch a word character on either side, which spares "tehran",
    // "abc++" and the "caf" in front of an accented letter. A source with spaces has no such
    // bounds: "won my way" becomes "w" plus "OMW". Source and replacement are plain text, so a
    // period matches just a period and "$1" is inserted as written.
    const Case cases[] = {
        {"whole words in any case", u"Teh cat saw teh tehran TEH."_s, {rule(u"teh"_s, u"the"_s)}, u"the cat saw the tehran the."_s},
        {"case-sensitive", u"Go go GO"_s, {rule(u"go"_s, u"Go!"_s, true)}, u"Go Go! GO"_s},
        {"phrase matches inside words", u"won my way, on my way"_s, {rule(u"on my way"_s, u"OMW"_s)}, u"wOMW, OMW"_s},
        {"period matches only itself", u"eg e.g. exg"_s, {rule(u"e.g."_s, u"for example"_s)}, u"eg for example exg"_s},
        {"source ending in punctuation", u"I like c++, not abc++"_s, {rule(u"c++"_s, u"C++"_s)}, u"I like C++, not abc++"_s},
        {"source in parentheses", u"(c) 2024 abc(c)"_s, {rule(u"(c)"_s, u"\u00A9"_s)}, u"\u00A9 2024 abc(c)"_s},
        {"dollar and backslash stay literal", u"price here"_s, {rule(u"price"_s, u"$1 \\1 \\"_s)}, u"$1 \\1 \\ here"_s},
        {"rules chain in order", u"alpha"_s, {rule(u"alpha"_s, u"beta"_s), rule(u"beta"_s, u"gamma"_s)}, u"gamma"_s},
        {"trimmed source and replacement", u"a teh b"_s, {rule(u" teh "_s, u" the "_s)}, u"a the b"_s},
        {"blank replacement is skipped", u"teh"_s, {rule(u"teh"_s, u"  "_s)}, u"teh"_s},
        {"no rules", u"as is"_s, {}, u"as is"_s},
        {"non-ASCII word characters bound words", u"caf\u00E9 cafe"_s, {rule(u"caf"_s, u"X"_s)}, u"caf\u00E9 cafe"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each rule works on the output of the one before it: "alpha" turns into "beta", then into
        // "gamma". With the two rules swapped the result would stop at "beta".
        EXPECT_EQ(ReplacementRuleEngine::apply(c.text, c.rules), c.expected);
    }
}

TEST_F(RulesTest, AddingValidatesAndKeepsTheListSorted)
{
    VocabularyStore store;
    ASSERT_FALSE(store.addReplacementRule(u"teh"_s, u"the"_s, false, VocabularyList::dictation));
    ASSERT_FALSE(store.addReplacementRule(u"Adn"_s, u"and"_s, false, VocabularyList::dictation));

    struct Case
    {
        const char* name;
        QString from;
        QString to;
        bool caseSensitive;
        VocabularyResult expected;
    };
    // Source and flag together decide what is a duplicate: "TEH" clashes with "teh" under the same
    // flag but is accepted as case-sensitive. Texts are trimmed before the check, so a lone space
    // or newline counts as empty. A 51-character source gets the same error as an empty one.
    const Case cases[] = {
        {"other case, same flag", u"TEH"_s, u"x"_s, false, VocabularyError::duplicate()},
        {"other case, other flag", u"TEH"_s, u"THE"_s, true, std::nullopt},
        {"empty source", u" "_s, u"x"_s, false, VocabularyError::invalidReplacement()},
        {"empty replacement", u"abc"_s, u"\n"_s, false, VocabularyError::invalidReplacement()},
        {"51-character source", repeated(u'a', 51), u"x"_s, false, VocabularyError::invalidReplacement()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.addReplacementRule(c.from, c.to, c.caseSensitive, VocabularyList::dictation), c.expected);
    }
    QStringList froms;
    for (const ReplacementRule& r : store.dictationReplacementRules())
        froms.append(r.from);
    // "Adn" was added second but sorts first. "teh" and "TEH" are equal when case is ignored, so
    // they keep the order in which they were added. The four refused rows left no trace.
    EXPECT_EQ(froms, (QStringList{u"Adn"_s, u"teh"_s, u"TEH"_s}));
    EXPECT_TRUE(store.typingReplacementRules().isEmpty());

    store.removeReplacementRule(store.dictationReplacementRules().first().id, VocabularyList::dictation);
    EXPECT_EQ(store.dictationReplacementRules().size(), 2);
}

TEST_F(RulesTest, TheHundredAndFirstRuleIsRefused)
{
    VocabularyStore store;
    for (int i = 0; i < VocabularyStore::ruleLimit; ++i)
        ASSERT_FALSE(store.addReplacementRule(QStringLiteral("r%1").arg(i), u"x"_s, false, VocabularyList::typing));
    // The duplicate check comes before the limit check, so a known source in a full list reports a
    // duplicate. Only a new source reaches the limit error.
    EXPECT_EQ(store.addReplacementRule(u"r0"_s, u"y"_s, false, VocabularyList::typing), VocabularyError::duplicate());
    EXPECT_EQ(store.addReplacementRule(u"new"_s, u"y"_s, false, VocabularyList::typing), VocabularyError::limitReached(100));
    // Each list has its own count, so a full typing list does not block dictation rules.
    EXPECT_FALSE(store.addReplacementRule(u"new"_s, u"y"_s, false, VocabularyList::dictation));
}

TEST_F(RulesTest, TypingReplacementLooksUpTheWordJustTyped)
{
    VocabularyStore store;
    ASSERT_FALSE(store.addReplacementRule(u"omw"_s, u"on my way"_s, false, VocabularyList::typing));
    ASSERT_FALSE(store.addReplacementRule(u"teh cat"_s, u"the cat"_s, false, VocabularyList::typing));
    ASSERT_FALSE(store.addReplacementRule(u"Ios"_s, u"iOS"_s, true, VocabularyList::typing));
    // These two sources are equal for sorting, so "Bb" stays ahead because it was added first. It
    // ignores case and therefore answers for "bb", although the later rule matches that spelling
    // exactly.
    ASSERT_FALSE(store.addReplacementRule(u"Bb"_s, u"first"_s, false, VocabularyList::typing));
    ASSERT_FALSE(store.addReplacementRule(u"bb"_s, u"second"_s, true, VocabularyList::typing));
    ASSERT_FALSE(store.addReplacementRule(u"dictated"_s, u"x"_s, false, VocabularyList::dictation));

    struct Case
    {
        const char* name;
        QString word;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"any case", u"OMW"_s, u"on my way"_s},
        {"phrase rules are never used", u"teh"_s, std::nullopt},
        {"case-sensitive exact", u"Ios"_s, u"iOS"_s},
        {"case-sensitive other case", u"ios"_s, std::nullopt},
        {"first in sorted order wins", u"bb"_s, u"first"_s},
        {"dictation rules are not typing rules", u"dictated"_s, std::nullopt},
        {"empty word", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No value means that no rule applies, which the caller can tell apart from a replacement
        // text.
        EXPECT_EQ(store.typingReplacement(c.word), c.expected);
    }
}
