#include "desktopfixture.h"

namespace {

QString repeated(QChar c, int n) { return QString(n, c); }

} // namespace

using ReaderRead = DesktopTest;

TEST_F(ReaderRead, NotTrustedFailsBeforeTouchingAnyElement)
{
    focusedField(QStringLiteral("hello"));
    app->setManualAccessibilitySupported(true);
    desktop->setTrusted(false);
    FocusedAppReader reader;
    EXPECT_EQ(errorOf(reader.bestTypingContextPair()), FocusedAppReaderError::notTrusted());
    EXPECT_EQ(app->manualAccessibilityReads(), 0);
}

TEST_F(ReaderRead, ReadsValueAndSelectionOfTheFocusedField)
{
    auto field = focusedField(QStringLiteral("I like ap"));
    field->setSelection({2, 4});
    FocusedAppReader reader;
    const auto pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.context.fullText, QStringLiteral("I like ap"));
    EXPECT_EQ(pair.context.selectedRange, (TextRange{2, 4}));
    EXPECT_EQ(pair.element, field);
}

TEST_F(ReaderRead, OwnProcessIsNeverATarget)
{
    // This application's own field has the focus, and nothing else is in front.
    auto own = desktop->addApplication(ownPID, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    desktop->focus(desktop->addTextField(desktop->addWindow(own, QStringLiteral("Keyboard")), {}, QStringLiteral("mine")));
    FocusedAppReader reader;
    EXPECT_EQ(errorOf(reader.bestTypingContextPair()), FocusedAppReaderError::noFocusedElement());

    // The last activated other application is still found, and reading it by process works.
    auto other = desktop->addApplication(appPID, QStringLiteral("com.apple.notes"), QStringLiteral("Notes"));
    auto field = desktop->addTextField(desktop->addWindow(other, QStringLiteral("Note")), {}, QStringLiteral("theirs"));
    desktop->setFocusedElement(field);
    reader.lastActivatedNonHostAppPID = appPID;
    EXPECT_EQ(value(reader.bestTypingContextPair()).context.fullText, QStringLiteral("theirs"));
    EXPECT_EQ(errorOf(reader.readTypingContextPair(ownPID)), FocusedAppReaderError::noFocusedElement());
}

TEST_F(ReaderRead, ClimbsFromAWebContainerToTheTextAncestor)
{
    app = desktop->addApplication(appPID, QStringLiteral("org.example.browser"), QStringLiteral("Browser"));
    window = desktop->addWindow(app, QStringLiteral("Page"));
    auto field = desktop->addTextField(window, {}, QStringLiteral("typed here"));
    auto inner = desktop->addGroup(desktop->addGroup(desktop->addGroup(field, QStringLiteral("AXWebArea"))));
    desktop->focus(inner);
    FocusedAppReader reader;
    const auto pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.element, field);
    EXPECT_EQ(pair.context.fullText, QStringLiteral("typed here"));
}

TEST_F(ReaderRead, SecureFieldsAreRefused)
{
    auto field = focusedField(QStringLiteral("hunter2"), {.secure = true});
    FocusedAppReader reader;
    EXPECT_TRUE(FocusedAppReader::isSecureTextElement(field));
    EXPECT_EQ(errorOf(reader.bestTypingContextPair()), FocusedAppReaderError::notTextField());
    EXPECT_FALSE(FocusedAppReader::isSecureTextElement(desktop->addTextField(window)));
}

// The ranged read when the field gives no value: a window of at most 512 units ending at the caret.
TEST_F(ReaderRead, ParameterizedStringWindows)
{
    const QString long5000 = repeated(u'x', 5000);
    struct Case
    {
        const char* name;
        QString text;
        TextRange selection;
        QString expectedText;
        TextRange expectedRange;
    };
    const QString emoji = QStringLiteral("ab\U0001F600e\u0301");   // surrogate pair and combining mark
    const Case cases[] = {
        {"caret in a long field", long5000, {1000, 0}, repeated(u'x', 512), {512, 0}},
        {"caret at the start", QStringLiteral("after caret"), {0, 0}, QString(), {0, 0}},
        {"selection reaching past the window", long5000, {100, 20}, repeated(u'x', 100), {100, 0}},
        {"short text, caret inside", QStringLiteral("hello world"), {5, 0}, QStringLiteral("hello"), {5, 0}},
        {"emoji and combining mark in UTF-16 units", emoji, {6, 0}, emoji, {6, 0}},
        {"caret after the emoji", emoji, {4, 0}, QStringLiteral("ab\U0001F600"), {4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        desktop = std::make_shared<FakeDesktop>(ownPID);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        auto field = focusedField(c.text, {.exposesValue = false});
        field->setSelection(c.selection);
        FocusedAppReader reader;
        const auto pair = value(reader.bestTypingContextPair());
        EXPECT_EQ(pair.context.fullText, c.expectedText);
        EXPECT_EQ(pair.context.selectedRange, c.expectedRange);
    }
}

TEST_F(ReaderRead, SelectionOnlyApplications)
{
    // Neither a count nor a range, but three characters selected.
    auto field = focusedField(QStringLiteral("one two three"),
                              {.exposesValue = false, .exposesSelectedRange = false, .exposesCharacterCount = false});
    field->setSelection({4, 3});
    FocusedAppReader reader;
    auto pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.context.fullText, QStringLiteral("two"));
    EXPECT_EQ(pair.context.selectedRange, (TextRange{0, 3}));

    // Nothing selected: probe from the start of the document.
    field->setSelection({13, 0});
    pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.context.fullText, QStringLiteral("one two three"));
    EXPECT_EQ(pair.context.selectedRange, (TextRange{13, 0}));
}

TEST_F(ReaderRead, ProfileChangesTheStrategyOrder)
{
    // VS Code reads the selection first: with nothing selected the caret range comes back as read
    // over empty text, and the value is never consulted.
    auto field = focusedField(QStringLiteral("let x = 1"), {}, QStringLiteral("com.microsoft.VSCode"));
    field->setSelection({4, 0});
    FocusedAppReader reader;
    const auto pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.context.fullText, QString());
    EXPECT_EQ(pair.context.selectedRange, (TextRange{4, 0}));

    EXPECT_EQ(FocusedAppReader::readStrategyOrder(ReadStrategy::parameterizedString),
              (QList{ReadStrategy::parameterizedString, ReadStrategy::axValue, ReadStrategy::selectedText}));
    EXPECT_EQ(FocusedAppReader::readStrategyOrder(std::nullopt),
              (QList{ReadStrategy::axValue, ReadStrategy::parameterizedString, ReadStrategy::selectedText}));
}

TEST_F(ReaderRead, EmptyValueFallsThroughToTheNextStrategy)
{
    auto field = focusedField(QString());
    FocusedAppReader reader;
    const auto pair = value(reader.bestTypingContextPair());
    EXPECT_EQ(pair.context, TypingContext{});
    EXPECT_EQ(pair.element, field);
}

TEST_F(ReaderRead, WebAccessibilityIsSwitchedOnOncePerProcess)
{
    focusedField(QStringLiteral("hi"));
    app->setManualAccessibilitySupported(true);
    FocusedAppReader reader;
    (void)reader.bestTypingContextPair();
    EXPECT_EQ(app->manualAccessibilityReads(), 1);
    EXPECT_EQ(app->manualAccessibilityWrites(), 1);
    EXPECT_EQ(app->manualAccessibility(nullptr), std::optional<bool>(true));
    FocusedAppReader second;   // the record is process-wide
    (void)second.bestTypingContextPair();
    EXPECT_EQ(app->manualAccessibilityReads(), 2);   // only the check above
    EXPECT_EQ(app->manualAccessibilityWrites(), 1);
}

TEST_F(ReaderRead, WholeFieldText)
{
    auto field = focusedField(QStringLiteral("full text"));
    field->setSelection({5, 4});
    FocusedAppReader reader;
    EXPECT_EQ(reader.readWholeFieldText(field), (TypingContext{QStringLiteral("full text"), {5, 4}}));
    EXPECT_EQ(reader.liveSelectedPlainText(field), QStringLiteral("text"));

    // Without a value, a ranged read of the whole count.
    auto ranged = desktop->addTextField(window, {.exposesValue = false}, QStringLiteral("ranged"));
    EXPECT_EQ(reader.readWholeFieldText(ranged), (TypingContext{QStringLiteral("ranged"), {6, 0}}));
    auto blind = desktop->addTextField(window, {.exposesValue = false, .exposesStringForRange = false}, QStringLiteral("x"));
    EXPECT_EQ(reader.readWholeFieldText(blind), std::nullopt);
    EXPECT_EQ(reader.liveSelectedPlainText(desktop->addGroup(window)), QString());
}

TEST_F(ReaderRead, ErrorDescriptions)
{
    EXPECT_EQ(FocusedAppReaderError::axFailure(-25204).description(), QStringLiteral("Accessibility API error (-25204)."));
    EXPECT_EQ(FocusedAppReaderError::noFocusedElement().description(),
              QStringLiteral("No focused UI element (click a text field first)."));
}
