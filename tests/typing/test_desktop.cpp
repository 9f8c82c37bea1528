// The controller on the fake desktop, through the focused-field reader and the key poster.
#include "typingfixture.h"

#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "platform/log.h"
#include "platform/service.h"
#include "typing/desktoptypingtarget.h"

using namespace std::chrono_literals;

// Puts the real field reader, key injector and typing target between the controller and one fake
// desktop. A key tap therefore travels the full way into the field's text, and the controller
// reads that text back as it would from another application.
class DesktopTypingTest : public TypingTest
{
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        desktop = std::make_shared<FakeDesktop>(100);
        // One object serves as all three services, so a posted key changes the same field that the
        // reader then looks at.
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        // These requests are remembered statically, so they would otherwise carry over from an
        // earlier test.
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        reader = std::make_unique<FocusedAppReader>();
        injector = std::make_unique<KeyInjector>();
        desktopTarget = std::make_shared<DesktopTypingTarget>(*reader, *injector);
    }
    void TearDown() override
    {
        // The controller goes first, while the services are still installed and the reader it was
        // given as a plain pointer still exists.
        m_controller.reset();
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
        TypingTest::TearDown();
    }
    FakeElementRef focusedField(const QString& text, FakeElement::FieldOptions options = {},
                                const QString& bundleID = QStringLiteral("com.apple.TextEdit"))
    {
        auto app = desktop->addApplication(501, bundleID, QStringLiteral("TextEdit"));
        auto field = desktop->addTextField(desktop->addWindow(app, QStringLiteral("Untitled")), options, text);
        desktop->focus(field);
        return field;
    }
    // Builds the controller on first use, so stored values and services must be ready before the
    // first call. It shares m_controller with the base fixture's controller(): whichever is called
    // first decides the target, and this one uses the fake desktop.
    MurnavelController& desktopController()
    {
        if (!m_controller) {
            MurnavelController::Services services;
            services.target = desktopTarget;
            services.predictions = predictions;
            services.reader = reader.get();
            services.usage = usage.get();
            services.vocabulary = vocabulary.get();
            services.inserts = inserts.get();
            services.pause = [this](std::chrono::milliseconds ms) { pauses.append(ms); };
            m_controller = std::make_unique<MurnavelController>(std::move(services));
        }
        return *m_controller;
    }
    // Letters go through letter keys, which take part in automatic capitals, so the text in the
    // field can differ in case from the text passed in.
    void typeOnDesktop(const QString& text)
    {
        for (const QChar c : text)
            desktopController().handleKeyTap(c == u' ' ? keys::space() : c.isLetter() ? keys::letter(c)
                                                                                     : keys::character(QString(c)));
    }

    std::shared_ptr<FakeDesktop> desktop;
    std::unique_ptr<FocusedAppReader> reader;
    std::unique_ptr<KeyInjector> injector;
    std::shared_ptr<DesktopTypingTarget> desktopTarget;
};

TEST_F(DesktopTypingTest, TypingReachesTheFieldAndTheMirror)
{
    auto field = focusedField(QString());
    auto& c = desktopController();
    for (const QChar ch : QStringLiteral("hi there"))
        c.handleKeyTap(ch == u' ' ? keys::space() : keys::letter(ch));
    EXPECT_EQ(field->text(), QStringLiteral("Hi there"));
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("Hi there"));
    // Predictions are refreshed shortly after a key, not during it, so the clock has to move
    // before the tails are checked.
    advance(50ms);
    ASSERT_FALSE(predictions->refreshedTails.isEmpty());
    EXPECT_EQ(predictions->refreshedTails.last(), QStringLiteral("Hi there"));
}

TEST_F(DesktopTypingTest, DoubleSpaceAndSmartPunctuationInTheField)
{
    auto field = focusedField(QString());
    // Two spaces after a word become a full stop and one space, and the next letter is then
    // capitalised. The space typed after the comma must leave just one space in the field.
    typeOnDesktop(QStringLiteral("hello  ok, fine"));
    EXPECT_EQ(field->text(), QStringLiteral("Hello. Ok, fine"));
}

TEST_F(DesktopTypingTest, PasswordFieldKeepsNothing)
{
    auto field = focusedField(QString(), FakeElement::FieldOptions{.secure = true});
    auto& c = desktopController();
    LogStore::shared().clear();
    // Plain character keys, so that the text must arrive exactly as given, without a sentence
    // capital.
    for (const QChar ch : QStringLiteral("hunter"))
        c.handleKeyTap(keys::character(QString(ch)));
    c.refreshPredictionsNow();
    // Long enough for the delayed saving of the mirror and the idle refresh to come due. The
    // explicit save that follows must not store anything either.
    advance(3000ms);
    c.persistTypingMirrorNow();
    EXPECT_EQ(field->text(), QStringLiteral("hunter"));
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
    EXPECT_FALSE(testplatform::defaults().stringReading(QStringLiteral("murnavel.typingMirrorTail")).has_value());
    for (const QString& tail : predictions->refreshedTails)
        EXPECT_FALSE(tail.contains(u"hunter"));
    for (const LogEntry& e : LogStore::shared().recent())
        EXPECT_FALSE(e.message.contains(u"hunter")) << e.message.toStdString();
}

TEST_F(DesktopTypingTest, FieldEditedElsewhereIsNotEditedOnTheMirrorsWord)
{
    auto field = focusedField(QString());
    typeOnDesktop(QStringLiteral("hello "));
    // The mirror still ends with a space at this point. Trusting it would make the next Space a
    // double one and turn the text into "Hello. ", so the field's own text has to win.
    field->setText(QStringLiteral("Hello"));   // the application trimmed the space
    typeOnDesktop(QStringLiteral(" "));
    EXPECT_EQ(field->text(), QStringLiteral("Hello "));
}

TEST_F(DesktopTypingTest, PastesKeepTheUsersClipboardOnceAndRestoreIt)
{
    auto field = focusedField(QString());
    testplatform::pasteboard().copyText(QStringLiteral("user's own"));
    auto& c = desktopController();
    const auto live = desktopTarget->readFocusedField();
    ASSERT_TRUE(c.pasteIntoTypingTarget(QStringLiteral("one "), std::nullopt, live, false));
    // Short enough that the second paste comes before the clipboard is restored. It must not
    // mistake "one " for the user's own text, or that is what would be put back at the end.
    advance(100ms);
    ASSERT_TRUE(c.pasteIntoTypingTarget(QStringLiteral("two"), std::nullopt, live, false));
    EXPECT_EQ(field->text(), QStringLiteral("one two"));
    advance(500ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user's own"));

    pauses.clear();
    c.waitForPasteSettleWindowIfNeeded();   // 0.4 s after the second paste has passed
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_FALSE(c.pasteIntoTypingTarget(QString(), std::nullopt, live, false));
    desktop->setTrusted(false);
    EXPECT_FALSE(c.pasteIntoTypingTarget(QStringLiteral("x"), std::nullopt, live, false));
}

// The mirror adopts the field before the first key, also when no refresh reached the field.
TEST_F(DesktopTypingTest, FirstKeyAfterLaunchIsCasedForTheTextAlreadyInTheField)
{
    // What happened before the first key: nothing, a refresh that found no field, or a launch that
    // restored a stored tail. In each case the field holds "so ", so the h must stay lower case.
    enum class Before { nothing, failedReadAtShowing, restoredSentenceEnd };
    struct Row
    {
        const char* name;
        Before before;
        QString bundleID = QStringLiteral("com.apple.TextEdit");
    };
    const Row rows[] = {
        {"no refresh yet", Before::nothing},
        {"the read at the panel's showing failed (reads held back)", Before::failedReadAtShowing},
        {"a stored tail that ends a sentence", Before::restoredSentenceEnd},
        {"a paste host, whose reconciliation keeps the mirror", Before::nothing, QStringLiteral("com.google.Chrome")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // The tail is stored before the row's controller is built, since that is when it is read.
        // Taken at its word, it would start a new sentence and give "so Hel".
        if (row.before == Before::restoredSentenceEnd)
            testplatform::defaults().setValue(QStringLiteral("murnavel.typingMirrorTail"), QStringLiteral("See you. "));
        FakeElementRef field;
        if (row.before == Before::failedReadAtShowing) {
            // Also builds the controller, so its first read happens before there is a field to
            // find.
            desktopController().refreshPredictionsNow();   // nothing focused yet
            field = focusedField(QStringLiteral("so "), {}, row.bundleID);
        } else {
            field = focusedField(QStringLiteral("so "), {}, row.bundleID);
        }
        typeOnDesktop(QStringLiteral("hel"));
        EXPECT_EQ(field->text(), QStringLiteral("so hel"));
        EXPECT_EQ(desktopController().localPredictionContextText(), QStringLiteral("so hel"));
    }
}

// A web mail compose body is known by its label ("Message Body", a web page's aria-label): an
// accepted word is followed by a no-break space pasted at once, which the editor keeps,
// rather than a space owed to the next key.
TEST_F(DesktopTypingTest, AWebMailComposeBodyIsKnownByItsLabel)
{
    struct Row
    {
        const char* name;
        std::optional<QString> label;
        // Only the compose body shows a space after the accepted word. In the other rows the space
        // is still owed and would come with the next key, so the field ends at the word.
        QString afterAccept;
    };
    const Row rows[] = {
        {"compose body", QStringLiteral("Message Body"), QStringLiteral("so hello\u00A0")},
        {"another field of the page", QStringLiteral("Subject"), QStringLiteral("so hello")},
        {"no label", std::nullopt, QStringLiteral("so hello")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        FakeElement::FieldOptions options;
        options.multiLine = true;
        auto field = focusedField(QStringLiteral("so "), options, QStringLiteral("com.google.Chrome"));
        field->setDescription(row.label);
        typeOnDesktop(QStringLiteral("hello"));
        ASSERT_EQ(field->text(), QStringLiteral("so hello"));
        // The accepted word is typed out already, so accepting it adds no letters and whatever
        // appears in the field can only be the space.
        desktopController().acceptWord(QStringLiteral("hello"), false);
        advance(1s);
        EXPECT_EQ(field->text(), row.afterAccept);
    }
}

// The Option layer types its characters as text, never as Alt+key (a menu accelerator on
// Linux); dead keys compose with the next letter, or stand alone when it does not combine. The
// field and the mirror agree on every row.
TEST_F(DesktopTypingTest, OptionLayerAndDeadKeysTypeWhatTheKeysShow)
{
    const auto optionKey = keys::modifier(ModifierRole::option);
    const auto shiftKey = keys::modifier(ModifierRole::shift);
    KeyboardKey comma = keys::character(QStringLiteral(","), QStringLiteral("<"));
    comma.id = QStringLiteral("z.,");
    struct Row
    {
        const char* name;
        QList<KeyboardKey> taps;
        QString before;
        QString after;
    };
    // A tapped modifier holds for the next key only: after Option and e, the second e is a plain
    // letter that completes the accent. That is why the last row taps Option twice. In the delete
    // row the waiting accent is dropped and the space before it stays, since the accent had not
    // become part of the text.
    const Row rows[] = {
        {"option letter", {optionKey, keys::letter(u'a')}, QStringLiteral("so "), QStringLiteral("so \u00E5")},
        {"option-shift letter", {optionKey, shiftKey, keys::letter(u'a')}, QStringLiteral("so "), QStringLiteral("so \u00C5")},
        {"option-comma is its glyph, not punctuation", {optionKey, comma}, QStringLiteral("so"), QStringLiteral("so\u2264")},
        {"dead acute then e", {optionKey, keys::letter(u'e'), keys::letter(u'e')}, QStringLiteral("so "), QStringLiteral("so \u00E9")},
        {"dead acute then shifted e", {optionKey, keys::letter(u'e'), shiftKey, keys::letter(u'e')}, QStringLiteral("so "),
         QStringLiteral("so \u00C9")},
        {"dead acute at a sentence start", {optionKey, keys::letter(u'e'), keys::letter(u'e')}, QString(), QStringLiteral("\u00C9")},
        {"dead diaeresis then u", {optionKey, keys::letter(u'u'), keys::letter(u'u')}, QStringLiteral("so "), QStringLiteral("so \u00FC")},
        {"dead tilde then n", {optionKey, keys::letter(u'n'), keys::letter(u'n')}, QStringLiteral("so "), QStringLiteral("so \u00F1")},
        {"dead acute then x: no partner", {optionKey, keys::letter(u'e'), keys::letter(u'x')}, QStringLiteral("so "),
         QStringLiteral("so \u00B4x")},
        {"dead acute then space: the bare accent", {optionKey, keys::letter(u'e'), keys::space()}, QStringLiteral("so "),
         QStringLiteral("so \u00B4")},
        {"dead acute then delete: taken back", {optionKey, keys::letter(u'e'), keys::del()}, QStringLiteral("so "),
         QStringLiteral("so ")},
        {"dead acute then an Option-layer key: the accent stands alone",
         {optionKey, keys::letter(u'e'), optionKey, keys::letter(u'a')}, QStringLiteral("so "), QStringLiteral("so \u00B4\u00E5")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        auto field = focusedField(row.before);
        auto& c = desktopController();
        for (const KeyboardKey& key : row.taps)
            c.handleKeyTap(key);
        EXPECT_EQ(field->text(), row.after);
        EXPECT_EQ(c.localPredictionContextText(), row.after);
        // Each entry is a key and its flags in hexadecimal, split by a slash. The test masks the
        // Option bit, so a character that went out as Option plus a key fails here even if the
        // text came out right.
        for (const QString& posted : desktop->postedKeys())
            EXPECT_FALSE(posted.contains(u'/') && (posted.section(u'/', 1).toULongLong(nullptr, 16) & 0x80000))
                << "posted with Option held: " << posted.toStdString();
    }
}

// A paste goes as Command-V (Control-V on X11), and as Command-Shift-V (Control-Shift-V) into
// a terminal, found by its desktop-entry id or WM_CLASS.
TEST_F(DesktopTypingTest, TerminalsPasteWithShift)
{
    const struct { const char* application; bool terminal; } rows[] = {
        {"org.gnome.Terminal", true}, {"XTerm", true},     {"konsole", true},
        {"xfce4-terminal", true},     {"Tilix", true},     {"kitty", true},
        {"Alacritty", true},          {"org.wezfurlong.wezterm", true},
        {"com.apple.TextEdit", false}, {"google-chrome", false}, {"gedit", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.application);
        TearDown();
        SetUp();
        auto field = focusedField(QStringLiteral("$ "), {}, QString::fromLatin1(row.application));
        auto& c = desktopController();
        ASSERT_TRUE(c.pasteIntoTypingTarget(QStringLiteral("ls"), std::nullopt, desktopTarget->readFocusedField(), false));
        // The two entries differ by 20000, the Shift flag, on top of the same Command-V. Comparing
        // the whole list also makes sure that the paste posts this one key and nothing else.
        EXPECT_EQ(desktop->postedKeys(), QStringList{row.terminal ? QStringLiteral("9/120000") : QStringLiteral("9/100000")});
        EXPECT_EQ(field->text(), QStringLiteral("$ ls"));
    }
}
