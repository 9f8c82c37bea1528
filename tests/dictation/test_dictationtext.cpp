/*
 * Checks the text work between a transcript and what is pasted. format() cleans up fillers,
 * spacing and capitals, and runs the replacement and insert steps handed to it as callbacks; it
 * returns nothing when no words remain. pasteText() then trims the result and decides from the
 * text before the cursor whether a leading space is needed. The language check and the context
 * helpers are tested on their own.
 */
#include "dictation/dictationtext.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The word callback treats everything but "paris" as an ordinary lowercase word. It has to receive
// the word already lowercased, since "Paris" would otherwise count as ordinary and lose its
// capital. The replacement and insert callbacks stay unset, so format() must cope without them.
DictationText::FormatSteps steps(bool english, bool removeFillers)
{
    DictationText::FormatSteps s;
    s.english = english;
    s.removeFillers = removeFillers;
    s.isCommonLowercase = [](const QString& word) { return word != u"paris"; };
    return s;
}

TEST(DictationFormatTest, Pipeline)
{
    struct Case
    {
        const char16_t* name;
        QString text;
        bool capitalize;
        bool english;
        bool removeFillers;
        std::optional<QString> expected;
        QString preceding = {};
    };
    // Fillers go when both the language is English and the polish is on; "um" survives if either
    // is off. In the German row the first "i" is raised as the start of the sentence and the
    // second stays small. With capitals off, the English pronoun is left alone too. After "and "
    // the text continues a sentence, so "Then" is lowered.
    const QList<Case> cases{
        {u"spaces only", QStringLiteral("   \n "), true, true, true, std::nullopt},
        {u"fillers only", QStringLiteral("um, uh"), true, true, true, std::nullopt},
        {u"fillers kept with the polish off", QStringLiteral("um hello"), true, true, false, QStringLiteral("Um hello")},
        {u"fillers kept for another language", QStringLiteral("um hallo"), true, false, true, QStringLiteral("Um hallo")},
        {u"space moves behind the comma", QStringLiteral("hello ,world"), true, true, true, QStringLiteral("Hello, world")},
        {u"runs of spaces", QStringLiteral("one  two   three"), false, true, true, QStringLiteral("one two three")},
        {u"pronoun I in English", QString::fromUtf16(u"i\u2019m sure i can"), true, true, true,
         QString::fromUtf16(u"I\u2019m sure I can")},
        {u"no pronoun fix in German", QString::fromUtf16(u"i\u2019m sure i can"), true, false, true,
         QString::fromUtf16(u"I\u2019m sure i can")},
        {u"capitalize off", QString::fromUtf16(u"i\u2019m sure. i can"), false, true, true,
         QString::fromUtf16(u"i\u2019m sure. i can")},
        {u"continues a sentence", QStringLiteral("Then we left."), true, true, true, QStringLiteral("then we left."),
         QStringLiteral("and ")},
        {u"a name stays capital", QStringLiteral("Paris was nice."), true, true, true,
         QStringLiteral("Paris was nice."), QStringLiteral("and ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(DictationText::format(c.text, c.capitalize, c.preceding, steps(c.english, c.removeFillers)),
                  c.expected);
    }
}

TEST(DictationFormatTest, RulesThenInsertsThenSpacing)
{
    auto s = steps(true, true);
    QStringList order;
    s.applyReplacementRules = [&](const QString& t) {
        order << QStringLiteral("rules");
        return QString(t).replace(QStringLiteral("hello"), QStringLiteral("hi there"));
    };
    s.applyInserts = [&](const QString& t) {
        order << QStringLiteral("inserts");
        return QString(t).replace(QStringLiteral("sig"), QStringLiteral("Best ,  Ann"));
    };
    // The rules give "say hi there sig", then the insert gives "say hi there Best ,  Ann". Spacing
    // has to run after both, or the stray spaces brought in by the insert would remain.
    EXPECT_EQ(DictationText::format(QStringLiteral("say hello sig"), true, {}, s), QStringLiteral("Say hi there Best, Ann"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("rules"), QStringLiteral("inserts")}));
}

TEST(DictationFormatTest, LanguageCodes)
{
    // A blank code means automatic detection and counts as English. Case and outer spaces are
    // ignored.
    for (const auto* code : {u"", u"  ", u"en", u" EN-gb ", u"en-US"})
        EXPECT_TRUE(DictationText::isEnglishOrAutoLanguageCode(QString::fromUtf16(code))) << QString::fromUtf16(code).toStdString();
    // "eng" shows that the part before the hyphen must be exactly "en"; a plain prefix test would
    // let it through.
    for (const auto* code : {u"de", u"fr-FR", u"eng", u"es"})
        EXPECT_FALSE(DictationText::isEnglishOrAutoLanguageCode(QString::fromUtf16(code))) << QString::fromUtf16(code).toStdString();
}

TEST(DictationPasteTextTest, SpaceOnlyWhereTheTextBeforeNeedsIt)
{
    struct Case
    {
        const char16_t* name;
        std::optional<TypingContext> pin;
        QString mirror;
        QString expected;
    };
    // The outer whitespace makes the rows check trimming as well: whatever the context, it must
    // not reach the result.
    const QString x = QStringLiteral(" x \n");
    // A pin with text wins over the mirror: after "Hello" a space is added although the mirror
    // "zzz " would need none. An emoji takes two UTF-16 units, so {2, 0} is the position behind
    // it, and it calls for a space like a letter does. The pin {3, 10} covers selected text and
    // gets no space, even though "Hel" before it ends in a letter.
    const QList<Case> cases{
        {u"empty mirror", std::nullopt, QString(), QStringLiteral("x")},
        {u"mirror ends in a space", std::nullopt, QStringLiteral("abc "), QStringLiteral("x")},
        {u"mirror ends in a line break", std::nullopt, QStringLiteral("abc\n"), QStringLiteral("x")},
        {u"mirror ends in a paragraph separator", std::nullopt, QString::fromUtf16(u"abc\u2029"), QStringLiteral("x")},
        {u"mirror ends in a letter", std::nullopt, QStringLiteral("abc"), QStringLiteral(" x")},
        {u"mirror ends in an emoji", std::nullopt, QString::fromUtf16(u"ok \U0001F600"), QStringLiteral(" x")},
        {u"pin after Hello", TypingContext{QStringLiteral("Hello"), {5, 0}}, QStringLiteral("zzz "), QStringLiteral(" x")},
        {u"pin after a space", TypingContext{QStringLiteral("Hello "), {6, 0}}, QStringLiteral("zzz"), QStringLiteral("x")},
        {u"pin at 0", TypingContext{QStringLiteral("Hello"), {0, 0}}, QStringLiteral("zzz"), QStringLiteral("x")},
        {u"pin after an emoji", TypingContext{QString::fromUtf16(u"\U0001F600"), {2, 0}}, QString(), QStringLiteral(" x")},
        {u"pin selection past the end", TypingContext{QStringLiteral("Hello"), {3, 10}}, QString(), QStringLiteral("x")},
        {u"pin without text uses the mirror", TypingContext{QString(), {0, 0}}, QStringLiteral("abc"), QStringLiteral(" x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(DictationText::pasteText(x, c.pin, c.mirror), c.expected);
    }
    const auto [context, text] = DictationText::replaceContext(TypingContext{QStringLiteral("Hello"), {3, 10}}, x);
    // "Hello" has 5 units, so a selection starting at 3 can hold 2 of them and the length 10 is
    // cut to that.
    EXPECT_EQ(context.selectedRange, (TypingContext::Range{3, 2}));
    EXPECT_EQ(context.fullText, QStringLiteral("Hello"));
}

TEST(DictationPasteTextTest, TextBeforeSelectionAndWordCount)
{
    const auto before = [](qint64 start) {
        return DictationText::textBeforeSelection(TypingContext{QStringLiteral("Hello world"), {start, 0}});
    };
    EXPECT_EQ(before(5), QStringLiteral("Hello"));
    // A start outside the text is clamped: 40 lies past the 11 units and gives the whole text, and
    // -3 gives an empty one.
    EXPECT_EQ(before(40), QStringLiteral("Hello world"));
    EXPECT_EQ(before(-3), QString());
    // Any run of whitespace, line breaks included, separates words once, so blank text has none.
    EXPECT_EQ(DictationText::wordCount(QStringLiteral("hello   world\nagain")), 3);
    EXPECT_EQ(DictationText::wordCount(QStringLiteral("  ")), 0);
}

} // namespace
