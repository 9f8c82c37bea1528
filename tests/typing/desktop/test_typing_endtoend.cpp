// The typing controller end to end: key taps of the on-screen layout go out through XTest to a
// Qt application in another process on a private X server; the field is read back over AT-SPI;
// the real prediction engine (hunspell, the bundled seeds) and the real spelling rules decide
// the suggestions and the fixes; an accepted chip replaces the partial word in that field.

#include "history/usageanalyticsstore.h"
#include "platform/focusedfield/focusedappreader.h"
#include "platform/keys/keyinjector.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/linux/unavailableondevicelanguagemodel.h"
#include "platform/linux/xtesteventposter.h"
#include "prediction/modelfallback.h"
#include "prediction/predictionengine.h"
#include "prediction/suggestionrow.h"
#include "settings/keyboardlayout.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"
#include "support/atspidesktoptest.h"
#include "support/testplatform.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "typing/murnavelcontroller.h"
#include "typing/predictionengineservice.h"
#include "typing/spellingautocorrectrules.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QDir>

using namespace std::chrono_literals;
using testprocess::waitUntil;

namespace {

class TypingEndToEnd : public AtspiDesktopTest
{
protected:
    void SetUp() override
    {
        AtspiDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_poster = std::make_shared<XTestEventPoster>();
        if (!m_poster->isAvailable())
            GTEST_SKIP() << "the X server has no XTest extension";
        platform::install<KeyEventPoster>(m_poster);
        platform::install<InputEventPoster>(m_poster);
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
        m_injector.reset();
        m_reader.reset();
        platform::install<KeyEventPoster>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        m_poster.reset();
        ModelFallback::resetForTesting();
        AtspiDesktopTest::TearDown();
    }

    // Waits while the controller's timers (on the test clock) and the event loop move on.
    bool waitFor(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            testplatform::clock().advance(50ms);
            return condition();
        });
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
        m_reader = std::make_unique<FocusedAppReader>();
        m_injector = std::make_unique<KeyInjector>();
        auto target = std::make_shared<DesktopTypingTarget>(*m_reader, *m_injector);
        ASSERT_TRUE(waitUntil([&] { return target->readFocusedField().has_value(); })) << "the field was never read";
        m_enginePreferences = std::make_unique<UserPreferences>(testplatform::defaults());
        m_engine = std::make_unique<PredictionEngine>(*m_enginePreferences);
        MurnavelController::Services services;
        services.target = target;
        services.predictions = std::make_shared<PredictionEngineService>(*m_engine);
        services.reader = m_reader.get();
        m_usage = std::make_unique<UsageAnalyticsStore>();
        m_vocabulary = std::make_unique<VocabularyStore>();
        m_inserts = std::make_unique<InsertsStore>();
        services.usage = m_usage.get();
        services.vocabulary = m_vocabulary.get();
        services.inserts = m_inserts.get();
        m_controller = std::make_unique<MurnavelController>(std::move(services));
        m_controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*m_reader, *m_injector),
                                        std::make_shared<SpellingAutocorrectRules>()});
        m_controller->preferences().setAutoCorrectOnSpaceEnabled(true);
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

    QStringList rowIDs() const
    {
        QStringList ids;
        for (const SuggestionRowItem& item : m_controller->currentSuggestionRowItems())
            ids.append(item.id());
        return ids;
    }

    std::shared_ptr<XTestEventPoster> m_poster;
    std::unique_ptr<FocusedAppReader> m_reader;
    std::unique_ptr<KeyInjector> m_injector;
    std::unique_ptr<UserPreferences> m_enginePreferences;
    std::unique_ptr<PredictionEngine> m_engine;
    std::unique_ptr<UsageAnalyticsStore> m_usage;
    std::unique_ptr<VocabularyStore> m_vocabulary;
    std::unique_ptr<InsertsStore> m_inserts;
    std::unique_ptr<MurnavelController> m_controller;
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

// The field holds text before the first key and no refresh has read it yet: the first key
// reads it, so no sentence-start capital follows "so ".
TEST_F(TypingEndToEnd, FirstKeyFollowsTheTextAlreadyInTheField)
{
    startTarget(QStringLiteral("line"), QStringLiteral("so "));
    startController();
    tapKeys(QStringLiteral("hel"));
    EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("so hel"));
    EXPECT_EQ(m_controller->localPredictionContextText(), QStringLiteral("so hel"));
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
    startController();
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
