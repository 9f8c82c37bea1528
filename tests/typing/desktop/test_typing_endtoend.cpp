// The typing controller end to end: key taps of the on-screen layout go out through XTest to a
// Qt application in another process on a private X server; the field is read back over AT-SPI;
// the real prediction engine (hunspell, the bundled seeds) and the real spelling rules decide
// the suggestions and the fixes; an accepted chip replaces the partial word in that field.

#include "controllerdesktoptest.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/linux/unavailableondevicelanguagemodel.h"
#include "prediction/modelfallback.h"
#include "prediction/predictionengine.h"
#include "prediction/suggestionrow.h"
#include "settings/keyboardlayout.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/predictionengineservice.h"
#include "typing/spellingautocorrectrules.h"

#include <QDir>

using namespace std::chrono_literals;
using testprocess::waitUntil;

namespace {

class TypingEndToEnd : public ControllerDesktopTest
{
protected:
    void SetUp() override
    {
        ControllerDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto spell = std::make_shared<HunspellSpellChecker>();
        if (!spell->isLoaded())
            GTEST_SKIP() << "no en_US hunspell dictionary (package hunspell-en-us)";
        platform::install<SpellChecker>(spell);
        platform::install<OnDeviceLanguageModel>(std::make_shared<UnavailableOnDeviceLanguageModel>());
        ModelFallback::resetForTesting();   // the bundled seeds
    }

    void TearDown() override
    {
        m_controller.reset();
        m_engine.reset();
        ModelFallback::resetForTesting();
        ControllerDesktopTest::TearDown();
    }

    // The key of the active layout that types `c`.
    KeyboardKey layoutKey(QChar c) const
    {
        for (const KeyRow& row : m_controller->preferences().activeLayout()->rows())
            for (const KeyboardKey& key : row) {
                if (c == u' ' && key.kind.kind() == KeyKind::Case::space)
                    return key;
                if (const auto* letter = key.kind.asVirtual(); letter && letter->label == QString(c))
                    return key;
            }
        ADD_FAILURE() << "no key types " << QString(c).toStdString();
        return {};
    }

    void startController()
    {
        MurnavelController::Services services = desktopServices();
        ASSERT_TRUE(waitUntil([&] { return services.target->readFocusedField().has_value(); }))
            << "the field was never read";
        m_enginePreferences = std::make_unique<UserPreferences>(testplatform::defaults());
        m_engine = std::make_unique<PredictionEngine>(*m_enginePreferences);
        services.predictions = std::make_shared<PredictionEngineService>(*m_engine);
        m_controller = std::make_unique<MurnavelController>(std::move(services));
        m_controller->setInputServices({desktopWriter(), std::make_shared<SpellingAutocorrectRules>()});
        m_controller->preferences().setAutoCorrectOnSpaceEnabled(true);
    }

    // The keyboard comes up over a field that holds `text` and has read it: a key never waits for
    // a read of its own, so what it goes by is the read that starts when the keyboard shows.
    void startControllerOnReadField(const QString& text)
    {
        startController();
        m_controller->refreshPredictionsNow();
        ASSERT_TRUE(waitFor([&] { return m_controller->localPredictionContextText() == text; }))
            << "the keyboard never read the field: " << m_controller->localPredictionContextText().toStdString();
    }

    // Each key must show in the field before the next goes out, as a user sees it.
    void tapKeys(const QString& text)
    {
        for (const QChar c : text) {
            m_controller->handleKeyTap(layoutKey(c));
            ASSERT_TRUE(waitFor([&] { return m_target->lastReportedText() == m_controller->localPredictionContextText(); }))
                << "after '" << QString(c).toStdString() << "' the application shows \""
                << m_target->lastReportedText().toStdString() << "\", the mirror holds \""
                << m_controller->localPredictionContextText().toStdString() << '"';
        }
    }

    KeyboardKey deleteKey() const
    {
        for (const KeyRow& row : m_controller->preferences().activeLayout()->rows())
            for (const KeyboardKey& key : row)
                if (key.kind.kind() == KeyKind::Case::deleteKey)
                    return key;
        ADD_FAILURE() << "no Delete key";
        return {};
    }

    QStringList rowIDs() const
    {
        QStringList ids;
        for (const SuggestionRowItem& item : m_controller->currentSuggestionRowItems())
            ids.append(item.id());
        return ids;
    }

    std::unique_ptr<UserPreferences> m_enginePreferences;
    std::unique_ptr<PredictionEngine> m_engine;
};

TEST_F(TypingEndToEnd, KeyTapsAndAnAcceptedChipReachTheOtherApplication)
{
    startTarget(QStringLiteral("line"), QString());
    startController();
    m_controller->refreshPredictionsNow();   // the keyboard came up
    tapKeys(QStringLiteral("helo wor"));
    if (HasFatalFailure())
        return;
    // Auto-shift at the start of the field; hunspell's first guess for "helo" is "hole", two
    // edits away, so the spelling rules leave the word as typed.
    EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("Helo wor"));

    ASSERT_TRUE(waitFor([&] { return rowIDs().contains(QStringLiteral("suggest-world")); }))
        << "the suggestion row holds: " << rowIDs().join(u", ").toStdString();
    m_controller->acceptWord(QStringLiteral("world"), false);
    EXPECT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Helo world "); }))
        << "the application shows: \"" << m_target->lastReportedText().toStdString() << '"';
    EXPECT_EQ(m_controller->localPredictionContextText(), QStringLiteral("Helo world "));
}

// The field holds text before the first key: the read that starts when the keyboard finds the
// field is what the first key goes by (it never waits for a read of its own), so no
// sentence-start capital follows "so ".
TEST_F(TypingEndToEnd, FirstKeyFollowsTheTextAlreadyInTheField)
{
    startTarget(QStringLiteral("line"), QStringLiteral("so "));
    startControllerOnReadField(QStringLiteral("so "));
    tapKeys(QStringLiteral("hel"));
    EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("so hel"));
    EXPECT_EQ(m_controller->localPredictionContextText(), QStringLiteral("so hel"));
}

// GTK's entry and text view, and a field that answers as the web engine Gecko does (it
// acknowledges text written through its accessible text without making the edit): capitals, a
// contraction, a chip with its space, the next word, Delete.
TEST_F(TypingEndToEnd, GtkFieldsAndWebEngineFieldsTakeWordsAndChips)
{
    for (const QString kind : {QStringLiteral("entry"), QStringLiteral("textview"), QStringLiteral("webentry")}) {
        SCOPED_TRACE(kind.toStdString());
        m_controller.reset();
        m_engine.reset();
        m_target.reset();
        ModelFallback::resetForTesting();
        startGtkTarget(QString(), kind);
        // The focus has left the last row's application for this one.
        ASSERT_TRUE(waitFor([&] {
            const AXElementRef focused = m_ax->knownFocusedElement();
            return focused && focused->processID() == m_target->processID();
        }));
        startController();
        m_controller->refreshPredictionsNow();
        tapKeys(QStringLiteral("hello dont quick bro"));
        if (HasFatalFailure())
            return;
        EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("Hello don't quick bro"));
        m_controller->acceptWord(QStringLiteral("brown"), false);
        EXPECT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Hello don't quick brown "); }))
            << "after the chip the application shows \"" << m_target->lastReportedText().toStdString() << '"';
        tapKeys(QStringLiteral("fox"));
        if (HasFatalFailure())
            return;
        m_controller->handleKeyTap(deleteKey());
        EXPECT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Hello don't quick brown fo"); }))
            << "after Delete the application shows \"" << m_target->lastReportedText().toStdString() << '"';
        EXPECT_EQ(m_controller->localPredictionContextText(), QStringLiteral("Hello don't quick brown fo"));
    }
}

} // namespace

namespace {

class ModifierEndToEnd : public TypingEndToEnd
{
protected:
    KeyboardKey layoutKeyWithID(const QString& id) const
    {
        for (const KeyRow& row : m_controller->preferences().activeLayout()->rows())
            for (const KeyboardKey& key : row)
                if (key.id == id)
                    return key;
        ADD_FAILURE() << "no key " << id.toStdString();
        return {};
    }

    // Taps keys, as far apart as a user's (a second modifier tap within the double-tap window
    // would lock it), and waits until the application shows `expected`.
    void tapUntil(const QList<KeyboardKey>& keys, const QString& expected)
    {
        tapApart(keys);
        EXPECT_TRUE(waitFor([&] { return m_target->lastReportedText() == expected; }))
            << "the application shows \"" << m_target->lastReportedText().toStdString() << '"';
        EXPECT_EQ(m_controller->localPredictionContextText(), expected);
    }

    void tapApart(const QList<KeyboardKey>& keys)
    {
        testplatform::clock().advance(ModifierStateMachine::doubleTapWindow * 2);
        for (const KeyboardKey& key : keys)
            m_controller->handleKeyTap(key);
    }

    // The caret as the application reports it over AT-SPI, once it reads `expected`.
    bool caretReaches(qint64 expected)
    {
        return waitFor([&] {
            const AXElementRef field = m_ax->systemWideFocusedElement();
            const auto range = field ? field->selectedTextRange() : std::nullopt;
            return range && range->location == expected && range->length == 0;
        });
    }
};

} // namespace

// Option types the Option layer's characters, and its dead keys compose with the next letter:
// Linux applications would take Alt+A for a menu accelerator.
TEST_F(ModifierEndToEnd, OptionLayerAndDeadKeysReachTheOtherApplication)
{
    startTarget(QStringLiteral("line"), QStringLiteral("so "));
    startControllerOnReadField(QStringLiteral("so "));
    const KeyboardKey option = layoutKeyWithID(QStringLiteral("b.opt"));
    tapUntil({option, layoutKey(u'a')}, QStringLiteral("so \u00E5"));
    tapUntil({option, layoutKey(u'e'), layoutKey(u'e')}, QStringLiteral("so \u00E5\u00E9"));
    tapUntil({option, layoutKey(u'e'), layoutKey(u'x')}, QStringLiteral("so \u00E5\u00E9\u00B4x"));
}

// The editing chords arrive as the Linux bindings: Option-Delete deletes the word before the
// caret, Option-Left and Option-Right move by a word (not Back and Forward), Command-Left and
// Command-Right go to the line's ends.
TEST_F(ModifierEndToEnd, EditingChordsUseTheLinuxBindings)
{
    startTarget(QStringLiteral("line"), QString());
    startController();
    tapKeys(QStringLiteral("hello world"));
    if (HasFatalFailure())
        return;
    const KeyboardKey option = layoutKeyWithID(QStringLiteral("b.opt"));
    const KeyboardKey command = layoutKeyWithID(QStringLiteral("b.cmd"));
    tapUntil({option, layoutKeyWithID(QStringLiteral("n.del"))}, QStringLiteral("Hello "));
    tapKeys(QStringLiteral("world"));
    if (HasFatalFailure())
        return;

    const qint32 front = m_workspace->frontmostApplication().value_or(RunningApplication{}).processID;
    ASSERT_EQ(front, m_target->processID());
    tapApart({option, KeyboardLayout::arrowLeft()});
    EXPECT_TRUE(caretReaches(6)) << "Option-Left moves to the start of \"world\"";
    tapApart({option, KeyboardLayout::arrowRight()});
    EXPECT_TRUE(caretReaches(11)) << "Option-Right moves to the end of \"world\"";
    tapApart({command, KeyboardLayout::arrowLeft()});
    EXPECT_TRUE(caretReaches(0)) << "Command-Left goes to the line start";
    tapApart({command, KeyboardLayout::arrowRight()});
    EXPECT_TRUE(caretReaches(11)) << "Command-Right goes to the line end";
    EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("Hello world"));
    EXPECT_EQ(m_workspace->frontmostApplication().value_or(RunningApplication{}).processID, front)
        << "the application stays where it was";
}
