// End to end over AT-SPI: a Qt application in another process, on its own X server, session
// bus and accessibility bus, has its field read, its caret located, a suggestion inserted and
// a selection replaced through the Linux implementation; the application reports what it shows.

#include "focusedfield/focusedappreader.h"
#include "focusedfield/focusobserver.h"
#include "focusedfield/suggestioninsertionplan.h"
#include "platform/linux/atspiaccessibility.h"
#include "platform/linux/x11workspace.h"
#include "platform/service.h"
#include "support/atspidesktoptest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace std::chrono_literals;

using namespace testprocess;

using AtspiEndToEnd = AtspiDesktopTest;

TEST_F(AtspiEndToEnd, ReadsLocatesInsertsAndReplacesInAnotherApplication)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Hello wor"));
    FocusedAppReader reader;

    // Read: the focused field of the other application, with its caret at the end.
    std::optional<TypingContextPair> pair;
    ASSERT_TRUE(waitUntil([&] {
        auto result = reader.bestTypingContextPair();
        if (auto* p = std::get_if<TypingContextPair>(&result); p && p->context.fullText == QStringLiteral("Hello wor"))
            pair = *p;
        return pair.has_value();
    })) << "the field was never read";
    EXPECT_EQ(pair->context.selectedRange, (TypingContext::Range{9, 0}));
    EXPECT_EQ(pair->element->processID(), m_target->processID());
    EXPECT_FALSE(FocusedAppReader::isSecureTextElement(pair->element));
    // The label (a web page's aria-label) is the accessible name.
    EXPECT_EQ(pair->element->description(), QStringLiteral("field"));

    // Insert the suggestion "world" as the plan says: replace the partial word, then a space.
    SuggestionInsertionPlan::Context context;
    context.word = QStringLiteral("world");
    context.bundleID = m_workspace->runningApplication(m_target->processID()).value_or(RunningApplication{}).bundleIdentifier;
    context.localMirrorTail = pair->context.fullText;
    context.livePrecedingTail = pair->context.fullText;
    context.livePartial = QStringLiteral("wor");
    const auto plan = SuggestionInsertionPlan::build(context);
    const auto* insert = std::get_if<SuggestionInsertionPlan::Insert>(&plan.outcome);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->preferredChannel, SuggestionInsertionPlan::Channel::axReplace);
    ASSERT_TRUE(reader.replacePartialWordAtCaret(pair->element, *insert->partialToDelete, insert->word));
    ASSERT_TRUE(reader.insertPlainTextAtCaretVerified(pair->element, QStringLiteral(" ")));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("Hello world "); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();
    const auto afterInsert = reader.readWholeFieldText(pair->element);
    ASSERT_TRUE(afterInsert);
    EXPECT_EQ(afterInsert->fullText, QStringLiteral("Hello world "));
    EXPECT_EQ(afterInsert->selectedRange, (TypingContext::Range{12, 0}));

    // The frontmost application is the target, and a caret move in its field is observed.
    EXPECT_EQ(m_workspace->frontmostApplication().value_or(RunningApplication{}).processID, m_target->processID());
    int changes = 0;
    FocusObserver observer([&] { ++changes; });
    EXPECT_EQ(observer.observedPID(), m_target->processID());

    // Replace a selection: the user selects "Hello", a rewrite puts "Howdy" in its place.
    ASSERT_EQ(pair->element->setSelectedTextRange({0, 5}), AXError::success);
    EXPECT_TRUE(waitUntil([&] { return changes > 0; })) << "no selection change was observed";
    std::optional<TypingContextPair> selected;
    ASSERT_TRUE(waitUntil([&] {
        auto result = reader.readTypingContextPair(m_target->processID());
        if (auto* p = std::get_if<TypingContextPair>(&result); p && p->context.selectedRange == TypingContext::Range{0, 5})
            selected = *p;
        return selected.has_value();
    }));
    EXPECT_EQ(selected->context.selectedText(), QStringLiteral("Hello"));
    const auto replaced = reader.replaceTextViaSelectedTextIfPossible(selected->element, selected->context,
                                                                      QStringLiteral("Howdy"));
    ASSERT_TRUE(std::holds_alternative<bool>(replaced));
    EXPECT_TRUE(std::get<bool>(replaced));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("Howdy world "); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();

    // The whole-value path: with no pasteboard to paste from, the value is rewritten.
    const auto whole = reader.readWholeFieldText(selected->element);
    ASSERT_TRUE(whole);
    TypingContext last = *whole;
    last.selectedRange = {6, 5};   // "world"
    EXPECT_EQ(reader.replaceText(selected->element, last, QStringLiteral("there")), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("Howdy there "); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();
}

TEST_F(AtspiEndToEnd, PasswordFieldIsSecureAndNeverRead)
{
    startTarget(QStringLiteral("password"), QStringLiteral("hunter2"));
    FocusedAppReader reader;
    AXElementRef field;
    ASSERT_TRUE(waitUntil([&] {
        if (const auto app = m_ax->applicationElement(m_target->processID()))
            field = app->focusedUIElement();
        return field != nullptr;
    })) << "the password field was never found";
    EXPECT_TRUE(FocusedAppReader::isSecureTextElement(field));
    EXPECT_EQ(field->value(), std::nullopt);
    const auto result = reader.readTypingContextPair(m_target->processID());
    ASSERT_TRUE(std::holds_alternative<FocusedAppReaderError>(result));
    EXPECT_EQ(std::get<FocusedAppReaderError>(result), FocusedAppReaderError::notTextField());
}

TEST_F(AtspiEndToEnd, OffsetsAfterAnEmojiAreUtf16Units)
{
    startTarget(QStringLiteral("line"), QStringLiteral("\U0001F600 wor"));
    FocusedAppReader reader;
    std::optional<TypingContextPair> pair;
    ASSERT_TRUE(waitUntil([&] {
        auto result = reader.readTypingContextPair(m_target->processID());
        if (auto* p = std::get_if<TypingContextPair>(&result); p && !p->context.fullText.isEmpty())
            pair = *p;
        return pair.has_value();
    }));
    EXPECT_EQ(pair->context.fullText, QStringLiteral("\U0001F600 wor"));
    EXPECT_EQ(pair->context.selectedRange, (TypingContext::Range{6, 0}));
    // Text beyond ASCII goes in exactly as it is: no unit more, no unit less.
    ASSERT_TRUE(reader.replacePartialWordAtCaret(pair->element, QStringLiteral("wor"), QStringLiteral("w\u00F6rld")));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("\U0001F600 w\u00F6rld"); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();
    ASSERT_TRUE(reader.insertPlainTextAtCaretVerified(pair->element, QStringLiteral(" \U0001F44D")));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("\U0001F600 w\u00F6rld \U0001F44D"); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();
    ASSERT_EQ(pair->element->setSelectedTextRange({3, 5}), AXError::success);
    EXPECT_TRUE(waitUntil([&] { return reader.liveSelectedPlainText(pair->element) == QStringLiteral("w\u00F6rld"); }))
        << "selected: " << reader.liveSelectedPlainText(pair->element).toStdString();

    // The read that does not wait: each reads the focused element in one go and answers from the
    // event loop, as the blocking read does.
    const auto readLater = [&reader] {
        std::optional<ReaderResult<TypingContextPair>> answer;
        reader.bestTypingContextPairAsync([&answer](const ReaderResult<TypingContextPair>& r) { answer = r; });
        const bool answeredAtOnce = answer.has_value();
        waitUntil([&] { return answer.has_value(); });
        return std::pair{answeredAtOnce, answer};
    };
    const auto [firstAtOnce, first] = readLater();
    EXPECT_FALSE(firstAtOnce) << "the first read waited on the other application";
    const auto [secondAtOnce, second] = readLater();
    EXPECT_FALSE(secondAtOnce) << "the second read waited on the other application";
    for (const auto& answer : {first, second}) {
        ASSERT_TRUE(answer && std::holds_alternative<TypingContextPair>(*answer));
        const auto& context = std::get<TypingContextPair>(*answer).context;
        EXPECT_EQ(context.fullText, QStringLiteral("\U0001F600 w\u00F6rld \U0001F44D"));
        EXPECT_EQ(context.selectedRange, (TypingContext::Range{3, 5}));
    }
}

TEST_F(AtspiEndToEnd, MultiLineFieldTakesTextAtTheCaret)
{
    startTarget(QStringLiteral("text"), QStringLiteral("line one\nline two"));
    FocusedAppReader reader;
    std::optional<TypingContextPair> pair;
    ASSERT_TRUE(waitUntil([&] {
        auto result = reader.readTypingContextPair(m_target->processID());
        if (auto* p = std::get_if<TypingContextPair>(&result); p && !p->context.fullText.isEmpty())
            pair = *p;
        return pair.has_value();
    }));
    EXPECT_EQ(pair->context.fullText, QStringLiteral("line one\nline two"));
    EXPECT_EQ(pair->context.selectedRange, (TypingContext::Range{17, 0}));
    // No name: the description stands in for the label.
    EXPECT_EQ(pair->element->description(), QStringLiteral("Message Body"));
    ASSERT_TRUE(reader.insertPlainTextAtCaretVerified(pair->element, QStringLiteral(" three")));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == QStringLiteral("line one\nline two three"); }))
        << "the application shows: " << m_target->lastReportedText().toStdString();
}

namespace {
// Flips the desktop's accessibility switch the way a settings panel would: from outside.
bool setAccessibilitySwitch(const QProcessEnvironment& environment, bool on)
{
    QProcess send;
    send.setProcessEnvironment(environment);
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false")});
    return send.waitForFinished(5000) && send.exitCode() == 0;
}
} // namespace

TEST_F(AtspiEndToEnd, TrustIsKnownWithoutWaitingAndFollowsTheDesktopSwitch)
{
    ASSERT_TRUE(m_ax->isProcessTrusted());

    // Switched off and on elsewhere: the answer follows without anyone asking again.
    ASSERT_TRUE(setAccessibilitySwitch(m_environment, false));
    EXPECT_TRUE(waitUntil([&] { return !m_ax->isProcessTrusted(); }, 10s));
    ASSERT_TRUE(setAccessibilitySwitch(m_environment, true));
    EXPECT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, 10s));

    // A new instance answers at once (not yet known: not trusted), then the bus's answer
    // arrives through the event loop and reaches its observers.
    AtspiAccessibility fresh;
    QObject context;
    bool heard = false;
    fresh.observeTrust(&context, [&](bool trusted) { heard = trusted; });
    EXPECT_FALSE(fresh.isProcessTrusted());
    EXPECT_TRUE(waitUntil([&] { return fresh.isProcessTrusted(); }, 10s));
    EXPECT_TRUE(heard);
}

// What the focus events told stands only while the field's window has the input focus. A
// window without accessibility (here GTK with its bridge off, as `NO_AT_BRIDGE=1 zenity
// --password`) announces nothing when it takes the focus, and an application that hangs or
// dies announces no focus loss: the field the last event named is then not the one keys reach.
TEST_F(AtspiEndToEnd, AFieldIsKnownOnlyWhileItsWindowHasTheInputFocus)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Hello"));
    const qint32 fieldProcess = m_target->processID();
    ASSERT_TRUE(waitUntil([&] {
        const auto known = m_ax->knownFocusedElement();
        return known && known->processID() == fieldProcess && known->knownIsSecure() == false;
    })) << "the field's focus was never known";
    ASSERT_NE(m_ax->lastKnownFocusedElement(fieldProcess), nullptr);

    // The field's application hangs (so it tells nothing more), and a window without
    // accessibility takes the input focus.
    ASSERT_EQ(::kill(pid_t(fieldProcess), SIGSTOP), 0);
    QProcessEnvironment silent = m_environment;
    silent.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    Helper dialog(silent);
    ASSERT_TRUE(dialog.start(QStringLiteral(MURNAVEL_GTKTARGET_PATH), {QStringLiteral("entry")}));
    ASSERT_TRUE(dialog.waitForLine("READY")) << "the window without accessibility did not get the focus";
    ASSERT_EQ(m_workspace->frontmostApplication().value_or(RunningApplication{}).processID, dialog.processID());
    EXPECT_EQ(m_ax->knownFocusedElement(), nullptr) << "the hung application's field still counts as focused";

    // It dies without a focus loss: its last focused element goes with it, so a process that
    // takes its id later does not inherit it.
    ::kill(pid_t(fieldProcess), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return m_ax->lastKnownFocusedElement(fieldProcess) == nullptr; }, 10s))
        << "the dead application's focused element is still kept";
    EXPECT_EQ(m_ax->knownFocusedElement(), nullptr);
}
