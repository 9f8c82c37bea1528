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
