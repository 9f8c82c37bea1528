/*
 * Checks the steps that turn raw dictation into readable text: dropping fillers, repairing
 * punctuation and spacing, raising sentence starts, and lowering a leading capital when the words
 * continue a sentence. The simpler functions run over tables of input and expected output through
 * expectTable. The last tests first install a SpellChecker in the shared platform service, because
 * the common-word and name checks consult it when the caller supplies no check of its own. A
 * change to a rule should therefore show up as one named row or one short sentence here.
 */
#include "aitest.h"

#include "ai/dictationformatter.h"
#include "ai/fillerwordcleaner.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/service.h"

#include <tuple>

namespace {

struct Case
{
    QString input;
    QString expected;
};

// A wrong row does not stop the table, since EXPECT_EQ lets the test go on; the trace names the
// input so a failure can be matched to its row.
void expectTable(const QList<Case>& cases, const std::function<QString(const QString&)>& f)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(f(c.input), c.expected);
    }
}

// Takes a null-terminated UTF-16 literal, so emoji and combining accents reach the code as exactly
// the units written in the test.
QString s(const char16_t* text) { return QString::fromUtf16(text); }

TEST(FillerWordCleanerTest, PatternIsBuiltLongestFirst)
{
    // The whole pattern is pinned: three-letter fillers stand before two-letter ones, \b on both
    // sides demands a whole word, and the optional comma is removed together with its filler.
    EXPECT_EQ(FillerWordCleaner::fillerPattern().pattern(),
              QStringLiteral("(?i)\\b(mmm|umm|uhh|ahh|erm|hmm|mhm|um|uh|er|ah|hm|mm)\\b,?"));
}

TEST(FillerWordCleanerTest, RemoveFillers)
{
    expectTable({{s(u"Um, so I was thinking"), s(u"so I was thinking")},
                 {s(u"I was, um, there"), s(u"I was, there")},
                 {s(u"I was um there"), s(u"I was there")},
                 {s(u"UH okay"), s(u"okay")},
                 {s(u"umbrella summer"), s(u"umbrella summer")},
                 {s(u"Hmm."), QString()},
                 {s(u"Ümm so"), s(u"Ümm so")},                              // a word of its own
                 {s(u"cafe\u0301, um, ok"), s(u"cafe\u0301, ok")},          // decomposed é intact
                 {s(u"👍 uh great"), s(u"👍 great")},
                 {s(u"mm\u00E9 er, fine"), s(u"mm\u00E9 fine")}},
                &FillerWordCleaner::removeFillers);
}

TEST(FillerWordCleanerTest, TightenPunctuation)
{
    // Spaces before a mark go, doubled commas and doubled spaces shrink to one, and a comma with
    // nothing before it is dropped.
    expectTable({{s(u"Hello , world"), s(u"Hello, world")},
                 {s(u"yes ,, no"), s(u"yes, no")},
                 {s(u", then"), s(u"then")},
                 {s(u"done .  Really ?"), s(u"done. Really?")}},
                &FillerWordCleaner::tightenPunctuation);
}

TEST(FillerWordCleanerTest, FormatDictation)
{
    // The first flag switches the capitals: with false, "i think" comes back unchanged. A lone "i"
    // is raised in mid-sentence too, but the "e" of "i.e." is not.
    EXPECT_EQ(FillerWordCleaner::formatDictation(s(u"i think i'll go"), true, true), s(u"I think I'll go"));
    EXPECT_EQ(FillerWordCleaner::formatDictation(s(u"i.e."), true, true), s(u"I.e."));
    EXPECT_EQ(FillerWordCleaner::formatDictation(s(u"i think"), false, true), s(u"i think"));
    EXPECT_EQ(FillerWordCleaner::formatDictation(s(u"naïve idea, i agree"), true, true), s(u"Naïve idea, I agree"));
}

TEST(DictationFormatterTest, CapitalizeSentences)
{
    // A mark needs white space after it before the next letter is raised, so "3.50" and
    // "example.com" stay as they are, while a closing quote in between is allowed. "mr. smith"
    // gains a second capital, but the word after "e.g." does not. An opening quote is skipped to
    // find the first letter; an opening bracket or a leading emoji stops the search.
    expectTable({{s(u"hello. world"), s(u"Hello. World")},
                 {s(u"e.g. this"), s(u"E.g. this")},
                 {s(u"it costs 3.50 now"), s(u"It costs 3.50 now")},
                 {s(u"mr. smith"), s(u"Mr. Smith")},
                 {s(u"see example.com now"), s(u"See example.com now")},
                 {s(u"wait... and"), s(u"Wait... And")},
                 {s(u"(hello) world"), s(u"(hello) world")},
                 {s(u"one\ntwo"), s(u"One\nTwo")},
                 {s(u"\"quoted\" start"), s(u"\"Quoted\" start")},
                 {s(u"done!\" next"), s(u"Done!\" Next")},
                 {s(u"e\u0301cole. e\u0301te\u0301"), s(u"E\u0301cole. E\u0301te\u0301")},
                 {s(u"😀 ok. über"), s(u"😀 ok. Über")},
                 {QString(), QString()}},
                &DictationFormatter::capitalizeSentences);
}

TEST(DictationFormatterTest, SpaceGluedPunctuation)
{
    // A space goes in where a mark joins two words. Digits next to the mark ("3.x", "10:30") and
    // the single letters of "e.g.this" prevent it; "example.com" has the form of two joined words
    // and is split.
    expectTable({{s(u"hello,world"), s(u"hello, world")},
                 {s(u"done.Next"), s(u"done. Next")},
                 {s(u"e.g.this"), s(u"e.g.this")},
                 {s(u"3.x"), s(u"3.x")},
                 {s(u"10:30"), s(u"10:30")},
                 {s(u"example.com"), s(u"example. com")},
                 {s(u"yes,\u00E9t\u00E9"), s(u"yes, \u00E9t\u00E9")}},
                &DictationFormatter::spaceGluedPunctuation);
}

TEST(DictationFormatterTest, IsMidSentence)
{
    // Decides whether new words would continue the text before the cursor. A line break in the
    // trailing space ends the sentence, a closing bracket is looked through to the full stop
    // inside it, and an opening bracket or quote starts afresh. The full stop of a single initial,
    // as in "Ask J.", does not end anything.
    const QList<std::pair<QString, bool>> cases{
        {QString(), false},           {s(u"Hello\n  "), false}, {s(u"Done."), false},   {s(u"Wow!"), false},
        {s(u"Really?"), false},       {s(u"(see this.)"), false}, {s(u"Look ("), false}, {s(u"I think"), true},
        {s(u"Well, "), true},         {s(u"Ask J."), true},     {s(u"said \u201C"), false}, {s(u"un café "), true},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DictationFormatter::isMidSentence(text), expected);
    }
}

// Knows one name, and notes the five characters at the position it was asked about, so a test can
// tell which offset the formatter passed.
class PersonTagger : public NameTagger
{
public:
    bool isNameAt(const QString& text, qsizetype position) const override
    {
        seen = text.mid(position, 5);
        return text.mid(position).startsWith(u"Paris");
    }
    // Mutable because isNameAt is const in the interface; it holds the latest query.
    mutable QString seen;
};

TEST(DictationFormatterTest, AdaptingLeadingCase)
{
    const auto accept = [](const QString&) { return true; };
    const QString before = s(u"I think that ");
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"The plan works"), before, accept), s(u"the plan works"));
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"I agree"), before, accept), s(u"I agree"));
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"I'm in"), before, accept), s(u"I'm in"));
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"NASA agrees"), before, accept), s(u"NASA agrees"));
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"The plan"), s(u"Done."), accept), s(u"The plan"));
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"Über alles"), before, accept), s(u"über alles"));
    // The opposite case: a refusal from the common-word check is enough to keep the capital.
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"The plan"), before, [](const QString&) { return false; }),
              s(u"The plan"));
    PersonTagger tagger;
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"Paris is nice"), before, accept, &tagger), s(u"Paris is nice"));
    EXPECT_EQ(tagger.seen, s(u"Paris"));   // the word's own position in the combined text
    // Here the text before has no trailing space, and it still counts as an unfinished sentence.
    EXPECT_EQ(DictationFormatter::adaptingLeadingCase(s(u"The plan"), s(u"I think"), accept, &tagger), s(u"the plan"));
}

TEST(DictationFormatterTest, CommonLowercaseWordAsksTheSpellChecker)
{
    // "Paris" is listed with its capital, so "paris" is not accepted as a lower-case word even
    // though the letters match.
    platform::install<SpellChecker>(std::make_shared<FakeSpellChecker>(QStringList{QStringLiteral("plan"),
                                                                                  QStringLiteral("Paris")}));
    EXPECT_TRUE(DictationFormatter::isCommonLowercaseWord(QStringLiteral("plan")));
    EXPECT_FALSE(DictationFormatter::isCommonLowercaseWord(QStringLiteral("paris")));
    EXPECT_FALSE(DictationFormatter::isCommonLowercaseWord(QStringLiteral("zzqx")));
}

// Without a tagger of its own the name check asks the dictionary (SpellChecker::isName), with
// the word in its sentence: a name the common-word check lets through keeps its capital.
TEST(DictationFormatterTest, TheDictionaryNamesAreTheDefaultTagger)
{
    // The common-word check accepts everything in this test, so the listed capitalised names alone
    // decide. "Kennedy's" must find the entry "Kennedy" without its ending.
    platform::install<SpellChecker>(std::make_shared<FakeSpellChecker>(
        QStringList{QStringLiteral("Will"), QStringLiteral("Kennedy"), QStringLiteral("plan")}));
    const auto accept = [](const QString&) { return true; };
    const QString before = s(u"I asked ");
    const QList<std::pair<QString, QString>> cases{
        {s(u"Will about it"), s(u"Will about it")},
        {s(u"Kennedy's plan"), s(u"Kennedy's plan")},
        {s(u"Plan ahead"), s(u"plan ahead")},   // a word the dictionary lists in lower case
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DictationFormatter::adaptingLeadingCase(text, before, accept), expected);
    }
    DictionaryNameTagger tagger;
    EXPECT_TRUE(tagger.isNameAt(s(u"I asked Will"), 8));
    EXPECT_FALSE(tagger.isNameAt(s(u"I asked Will"), 2));
    EXPECT_FALSE(tagger.isNameAt(s(u"Will"), 9)) << "a position past the end";
}

// The real dictionary: a word it also holds as a name keeps its capital where the sentence
// lets it be one ("I told Mark"), and loses it after an article, a subject pronoun or as a
// function word.
TEST(DictationFormatterTest, TheHunspellDictionaryTellsNamesThatAreAlsoWords)
{
    auto checker = std::make_shared<HunspellSpellChecker>();
    // Without the en_US dictionary the rows below mean nothing, so the test ends here, before it
    // has installed anything that would need undoing.
    if (!checker->isLoaded() || checker->language() != u"en_US")
        GTEST_SKIP() << "hunspell-en-us is not installed";
    checker->waitForCompletionIndex();
    platform::install<SpellChecker>(checker);
    // The columns are text before, new text and expected new text. "Rose", "Mark" and "Will"
    // appear twice with different results, so the words before them must decide.
    const QList<std::tuple<QString, QString, QString>> cases{
        {s(u"I told "), s(u"Mark it down"), s(u"Mark it down")},
        {s(u"I think that "), s(u"Will is right"), s(u"Will is right")},
        {s(u"We met "), s(u"Rose and Grace"), s(u"Rose and Grace")},
        {s(u"Ask "), s(u"Grace about it"), s(u"Grace about it")},
        {s(u"We asked "), s(u"Kennedy's team"), s(u"Kennedy's team")},
        {s(u"I think that "), s(u"The plan works"), s(u"the plan works")},
        {s(u"I think that "), s(u"It works"), s(u"it works")},
        {s(u"She bought a "), s(u"Rose for him"), s(u"rose for him")},
        {s(u"Then I "), s(u"Mark it down"), s(u"mark it down")},
        {s(u"I hope we "), s(u"Will see"), s(u"will see")},
    };
    for (const auto& [before, text, expected] : cases) {
        SCOPED_TRACE((before + text).toStdString());
        // Passing neither check makes both defaults run against the real dictionary.
        EXPECT_EQ(DictationFormatter::adaptingLeadingCase(text, before), expected);
    }
    const DictionaryNameTagger tagger;
    EXPECT_TRUE(tagger.isNameAt(s(u"I told Mark"), 7));
    EXPECT_FALSE(tagger.isNameAt(s(u"I told mark"), 7)) << "written in lower case";
    EXPECT_FALSE(tagger.isNameAt(s(u"I told Plan"), 7)) << "no capitalised entry";
    // Removes the real checker, so that tests running later in this process do not depend on an
    // installed dictionary. The checks above are EXPECTs, so a failing one still reaches this
    // line.
    platform::install<SpellChecker>(nullptr);
}

} // namespace
