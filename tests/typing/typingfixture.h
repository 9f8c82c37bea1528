#pragma once

#include "history/usageanalyticsstore.h"
#include "settings/keyboardkey.h"
#include "support/testplatform.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A desktop with one focused field that applies what the controller posts, and records it.
class RecordingTarget : public TypingTarget
{
public:
    bool trusted = true;
    bool readable = true;
    bool waits = false;  // reads stand for round trips: keys go by the last answer
    bool secure = false;
    bool kindKnown = true; // false: no element found, so it may be a password field
    int failPosts = 0;   // the next n posting calls fail
    QString text;        // the field's text
    qint64 caret = 0;
    qint64 selectionLength = 0;
    qint32 pid = 200;
    QString description;
    std::shared_ptr<AXElement> element; // the element a read names, where the test gives one
    QString ownBundle = QStringLiteral("com.murnavel.app");
    QHash<qint32, QString> processes{{100, QStringLiteral("com.murnavel.app")}, {200, QStringLiteral("org.example.editor")}};
    std::optional<QString> frontmost = QStringLiteral("org.example.editor");
    QStringList events;  // what was posted, in order
    QList<qint32> activations;
    int reads = 0;

    void setField(const QString& before, const QString& after = {})
    {
        text = before + after;
        caret = before.size();
        selectionLength = 0;
    }
    [[nodiscard]] QString before() const { return text.left(caret); }

    bool isTrusted() const override { return trusted; }
    std::optional<LiveField> readFocusedField() override
    {
        ++reads;
        if (!readable)
            return std::nullopt;
        return LiveField{text, caret, selectionLength, pid, secure, description, element};
    }
    bool readsWait() const override { return waits; }
    bool focusedFieldIsSecure() override { return secure; }
    bool focusedFieldIsKnownPlain() override { return kindKnown && !secure; }
    bool tapKey(const KeyboardKey& key, quint64 flags) override;
    bool tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID) override;
    bool postUnicodeString(const QString& s, quint64 flags, std::optional<qint32> targetPID) override;
    bool typeText(const QString& s, quint64 flags) override;
    qint32 ownProcessID() const override { return 100; }
    QString ownBundleID() const override { return ownBundle; }
    std::optional<QString> bundleIDOfProcess(qint32 p) const override
    {
        const auto it = processes.constFind(p);
        return it == processes.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    std::optional<QString> frontmostBundleID() const override { return frontmost; }
    bool activateProcess(qint32 p) override
    {
        activations.append(p);
        return processes.contains(p);
    }

private:
    bool fail();
    void insert(const QString& s);
    void deleteBackward();
};

// Records the refreshes it is asked for.
class RecordingPredictions : public QObject, public PredictionService
{
    Q_OBJECT
public:
    QStringList refreshedTails;
    int memoClears = 0;
    QString tail;
    bool midWord = false;
    QStringList published;
    QList<SpellCorrectionService::Candidate> corrections;

    void refresh(const TypingContext& context, const PredictionCompositionSnapshot&) override
    {
        refreshedTails.append(context.precedingWindowAtCaret());
    }
    void clearMemoForForcedRefresh() override { ++memoClears; }
    QString contextTail() const override { return tail; }
    bool lastIsMidWord() const override { return midWord; }
    QStringList words() const override { return published; }
    QList<SpellCorrectionService::Candidate> spellCorrections() const override { return corrections; }
    QObject* changeSource() override { return this; }
    void publish(const QStringList& words)
    {
        published = words;
        Q_EMIT resultChanged();
    }

Q_SIGNALS:
    void resultChanged();
};

// Keys as the keyboard has them.
namespace keys {
KeyboardKey letter(QChar c);
KeyboardKey character(const QString& text, const std::optional<QString>& shift = std::nullopt);
KeyboardKey space();
KeyboardKey del();
KeyboardKey ret();
KeyboardKey arrowLeft();
KeyboardKey modifier(ModifierRole role);
KeyboardKey fnToggle();
} // namespace keys


class TypingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the controller (after the test has set up defaults).
    MurnavelController& controller();
    void tap(const KeyboardKey& key) { controller().handleKeyTap(key); }
    void type(const QString& text);
    void advance(std::chrono::milliseconds by) { testplatform::clock().advance(by); }

    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    std::shared_ptr<RecordingPredictions> predictions = std::make_shared<RecordingPredictions>();
    std::unique_ptr<UsageAnalyticsStore> usage;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<InsertsStore> inserts;
    QList<std::chrono::milliseconds> pauses;
    // The custom panels the controller uses; none: the shared store.
    CustomPanelStore* customPanels = nullptr;
    std::unique_ptr<MurnavelController> m_controller;
};
