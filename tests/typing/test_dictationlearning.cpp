#include "dictationinsertfixture.h"

#include "settings/userpreferences.h"

using namespace std::chrono_literals;

namespace {

using Correction = DictationCorrectionDetector::Correction;

// A field element that counts how often its text is read; everything else goes to the wrapped
// fake element.
class CountingElement : public AXElement
{
public:
    explicit CountingElement(FakeElementRef inner) : m_inner(std::move(inner)) {}
    mutable int textReads = 0;

    std::optional<qint32> processID() const override { return m_inner->processID(); }
    QString role() const override { return m_inner->role(); }
    std::optional<QString> subrole() const override { return m_inner->subrole(); }
    std::optional<QString> title() const override { return m_inner->title(); }
    std::optional<QString> value() const override { return ++textReads, m_inner->value(); }
    std::optional<TextRange> selectedTextRange() const override { return m_inner->selectedTextRange(); }
    std::optional<qint64> numberOfCharacters() const override { return ++textReads, m_inner->numberOfCharacters(); }
    std::optional<QString> selectedText() const override { return ++textReads, m_inner->selectedText(); }
    std::optional<QString> stringForRange(TextRange r) const override { return ++textReads, m_inner->stringForRange(r); }
    std::optional<AttributedText> attributedStringForRange(TextRange r) const override
    {
        return ++textReads, m_inner->attributedStringForRange(r);
    }
    AXElementRef parent() const override { return m_inner->parent(); }
    AXElementRef focusedUIElement() const override { return m_inner->focusedUIElement(); }
    AXElementRef focusedWindow() const override { return m_inner->focusedWindow(); }
    std::optional<bool> manualAccessibility(qint32* error) const override { return m_inner->manualAccessibility(error); }
    qint32 setManualAccessibility(bool on) override { return m_inner->setManualAccessibility(on); }
    qint32 setValue(const QString& text) override { return m_inner->setValue(text); }
    qint32 setSelectedTextRange(TextRange range) override { return m_inner->setSelectedTextRange(range); }
    qint32 setSelectedText(const QString& text) override { return m_inner->setSelectedText(text); }
    bool isSameElement(const AXElement& other) const override { return m_inner->isSameElement(other); }

private:
    FakeElementRef m_inner;
};

class DictationLearningTest : public DictationInsertTest
{
protected:
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            testplatform::clock().advance(750ms);
    }
    [[nodiscard]] QStringList noticeTitles() const
    {
        QStringList titles;
        for (const auto& n : notices)
            titles << n.title();
        return titles;
    }
    const QChar rs = DictationLearner::separator;
};

TEST_F(DictationLearningTest, FirstAndSecondSightingOfACorrection)
{
    dc().learnDictationCorrections({{QStringLiteral("Jon"), QStringLiteral("John")}});
    EXPECT_EQ(DictationLearner::corrections().value(QStringLiteral("john")), 3);
    EXPECT_EQ(DictationLearner::correctionPairs().value(QStringLiteral("jon") + rs + QStringLiteral("John")), 1);
    ASSERT_EQ(vocabulary->dictationWords().size(), 1);
    EXPECT_EQ(vocabulary->dictationWords().first().text, QStringLiteral("John"));
    EXPECT_TRUE(vocabulary->dictationReplacementRules().isEmpty());
    EXPECT_EQ(dc().preferences().elevenLabsSTTKeytermsRaw(), QStringLiteral("John"));
    EXPECT_EQ(noticeTitles(), (QStringList{QString::fromUtf16(u"Learned \u201cJohn\u201d")}));

    dc().learnDictationCorrections({{QStringLiteral("Jon"), QStringLiteral("John")}});
    ASSERT_EQ(vocabulary->dictationReplacementRules().size(), 1);
    EXPECT_EQ(noticeTitles().last(), QString::fromUtf16(u"\u201cJon\u201d \u2192 \u201cJohn\u201d"));

    dc().learnDictationCorrections({{QStringLiteral("new york"), QStringLiteral("New York")}});
    EXPECT_EQ(DictationLearner::corrections().value(QStringLiteral("new")), 3);
    EXPECT_EQ(DictationLearner::corrections().value(QStringLiteral("york")), 3);

    const auto before = notices.size();
    dc().learnDictationCorrections({});
    EXPECT_EQ(notices.size(), before);
}

TEST_F(DictationLearningTest, NothingReachesTheStoreWithLearningOff)
{
    (void)dc();
    DictationLearner::setLearningEnabled(false);
    dc().learnDictationCorrections({{QStringLiteral("Jon"), QStringLiteral("John")}});
    EXPECT_TRUE(DictationLearner::corrections().isEmpty());
    EXPECT_TRUE(vocabulary->dictationWords().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DictationLearningTest, WatchLearnsAFixOnceTheCaretLeavesIt)
{
    auto f = focusedField(QStringLiteral("Call "));
    apply(QStringLiteral("jon now"));
    ASSERT_EQ(f->text(), QStringLiteral("Call Jon now"));
    tick();   // anchors
    ASSERT_TRUE(dc().dictationEditWatch()->isAnchored());
    f->setText(QStringLiteral("Call John now"), TextRange{9, 0});
    tick(2);  // the edit is seen twice with the caret at the end of the changed word
    EXPECT_TRUE(notices.isEmpty());
    f->setSelection({13, 0});
    tick();
    EXPECT_EQ(noticeTitles(), (QStringList{QString::fromUtf16(u"Learned \u201cJohn\u201d")}));
    ASSERT_NE(dc().dictationEditWatch(), nullptr);   // keeps watching the settled text
    EXPECT_EQ(dc().dictationEditWatch()->baseline, QStringLiteral("Call John now"));

    // A new dictation ends the watch without learning its pending edit.
    f->setText(QStringLiteral("Call John right now"), TextRange{19, 0});
    tick(2);
    apply(QStringLiteral("later"));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(DictationLearningTest, LostAccessGivesUpAfterFourMissesAndLearnsTheEditReadTwice)
{
    auto f = focusedField(QStringLiteral("Call "));
    apply(QStringLiteral("jon now"));
    tick();
    f->setText(QStringLiteral("Call John now"), TextRange{9, 0});
    tick(2);
    desktop->setTrusted(false);
    tick(3);
    EXPECT_NE(dc().dictationEditWatch(), nullptr);
    EXPECT_TRUE(notices.isEmpty());
    tick();
    EXPECT_EQ(dc().dictationEditWatch(), nullptr);
    EXPECT_EQ(noticeTitles(), (QStringList{QString::fromUtf16(u"Learned \u201cJohn\u201d")}));
}

TEST_F(DictationLearningTest, WithoutAFieldTheWatchSearchesForOneFor160Polls)
{
    desktop->clearFrontmost();
    apply(QStringLiteral("jon now"));
    tick(159);
    EXPECT_NE(dc().dictationEditWatch(), nullptr);
    tick();
    EXPECT_EQ(dc().dictationEditWatch(), nullptr);
}

TEST_F(DictationLearningTest, APasswordFieldIsNeverReadNorLearned)
{
    FakeElement::FieldOptions secure;
    secure.secure = true;
    auto field = focusedField(QStringLiteral("Call Jon now"), QStringLiteral("com.apple.TextEdit"), secure);
    auto counting = std::make_shared<CountingElement>(field);
    dc().beginDictationEditObservation(QStringLiteral("Call Jon now"), counting);
    field->setText(QStringLiteral("Call John now"), TextRange{13, 0});
    tick(4);
    EXPECT_EQ(dc().dictationEditWatch(), nullptr);
    EXPECT_EQ(counting->textReads, 0);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(DictationLearner::corrections().isEmpty());

    // Nor is a focused one found while the watch searches for its field.
    dc().beginDictationEditObservation(QStringLiteral("Call Jon now"), nullptr);
    EXPECT_FALSE(dc().observeDictationEdits(counting));
    EXPECT_EQ(counting->textReads, 0);
}

} // namespace
