/*
 * Lets typing tests run the controller against a fake desktop with spelling answers they script
 * themselves. A test fills the tables in `rules`, or sets `autocorrect` to replace them, before
 * its first call of c(), which picks one of the two for the controller's lifetime. The fields it
 * focuses and the counters it reads then show what the controller did.
 */
#pragma once

#include "typingfixture.h"

#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "typing/autocorrectrules.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"

#include <QHash>

// Spelling rules with scripted answers.
class ScriptedAutocorrect : public AutocorrectRules
{
public:
    // Keys here and in `fixes` must be lower case, because the word is lowered before the lookup.
    QHash<QString, QString> contractions;
    QHash<QString, QString> fixes;
    QStringList codeClasses{QStringLiteral("monaco-editor")};

    std::optional<QString> contraction(const QString& word) const override
    {
        const auto it = contractions.constFind(word.toLower());
        return it == contractions.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    bool autoFixAllowed(const QString&, const QString&) const override { return true; }
    // Only the first letter's case is carried over: with "teh" mapped to "the", both "Teh" and
    // "TEH" give "The". A scripted fix must not be empty, since its first letter is read for a
    // capitalised word. An unlisted word gives no fix and 0.
    Decision autoFixDecision(const QString& word) const override
    {
        const auto it = fixes.constFind(word.toLower());
        if (it == fixes.constEnd())
            return {std::nullopt, 0, QStringLiteral("no guess")};
        QString fix = *it;
        if (word.at(0).isUpper())
            fix[0] = fix.at(0).toUpper();
        return {fix, 9, QStringLiteral("neighbour key")};
    }
    bool isCodeSurface(const QStringList& classes) const override
    {
        // One exact, case-sensitive match is enough; an empty list is not a code surface.
        return std::any_of(classes.begin(), classes.end(), [this](const QString& c) { return codeClasses.contains(c); });
    }
};

// The controller with its insertion services on the fake desktop.
class InputTest : public TypingTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A focused field of an application (process 501) with this bundle identifier.
    FakeElementRef focusedField(const QString& text, const QString& bundleID = QStringLiteral("com.apple.TextEdit"),
                                FakeElement::FieldOptions options = {});
    MurnavelController& c();
    void typeKeys(const QString& text);
    // Today's usage counters.
    [[nodiscard]] qint64 chipAccepts() const;
    [[nodiscard]] qint64 keystrokesSaved() const;
    [[nodiscard]] qint64 chipOffers() const;

    std::shared_ptr<FakeDesktop> desktop;
    std::unique_ptr<FocusedAppReader> reader;
    std::unique_ptr<KeyInjector> injector;
    std::shared_ptr<DesktopTypingTarget> desktopTarget;
    std::shared_ptr<DesktopTypingTargetWriter> writer;
    // Made with the fixture and not in SetUp, so scripted answers survive a TearDown and SetUp in
    // the middle of a test.
    std::shared_ptr<ScriptedAutocorrect> rules = std::make_shared<ScriptedAutocorrect>();
    // When set (before the controller is built), used in place of `rules`.
    std::shared_ptr<AutocorrectRules> autocorrect;
};
