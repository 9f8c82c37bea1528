// The chrome's session over the typing controller.
#include "chromewiringfixture.h"
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/keyboardoptionsmenu.h"
#include "settings/keyboardlayout.h"
#include "typing/murnavelnotifications.h"

#include <QSignalSpy>

namespace {

// The entry is returned by value, so callers can chain from a menu row to its children to an
// action. A missing title is a non-fatal failure, since the fatal ASSERT macros need a function
// returning void. The caller then goes on with a default entry, and the log names the title that
// was not found.
MenuEntry entry(const QList<MenuEntry>& entries, const QString& title)
{
    const auto found = MenuEntry::find(entries, title);
    if (!found)
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    return found.value_or(MenuEntry{});
}

} // namespace

using ControllerChromeSessionTest = ControllerChromeTest;

TEST_F(ControllerChromeSessionTest, AnswersForTheControllerAndSaysWhatIsNotThereYet)
{
    ControllerChromeSession& s = *session;
    // Addresses are compared, not values: the session and its bindings must both hand out the
    // controller's own preferences object, or a write through one would be missed by the other.
    EXPECT_EQ(&s.preferences(), &controller->preferences());
    EXPECT_EQ(&s.bindingsSession().preferences(), &controller->preferences());
    // No rewrite, dwell, scanning or floating panels yet: their chips stay disabled. Dictation
    // is there, idle.
    EXPECT_FALSE(s.canRunRewrite());
    EXPECT_TRUE(s.canToggleDictation());
    EXPECT_FALSE(s.rewriteBusy() || s.elevenLabsDictationRecording() || s.dictationSessionArmed()
                 || s.dictationTranscribing() || s.dictationTranscribingStalled());
    EXPECT_FALSE(s.dictationUsesPersonalKey()); // no personal key in this environment
    EXPECT_EQ(s.scanPhase(), ScanPhase::idle);
    EXPECT_FALSE(s.isScanHighlighted(QStringLiteral("ai-emoji")));
    EXPECT_FALSE(s.isPanelMoveArmed());
    EXPECT_TRUE(s.selectDwellAction(DwellAction::pause)); // the controller's dwell takes it
    EXPECT_TRUE(s.listedFloatingPanels().isEmpty());
    EXPECT_FALSE(s.showEmojiPicker());

    // The frontmost application comes from the workspace; none when nothing is in front.
    EXPECT_EQ(s.frontmostBundleID(), std::optional<QString>(QStringLiteral("org.example.editor")));
    desktop->clearFrontmost();
    // Asked again without turning the event loop, so the session has to look up the frontmost
    // application at each call and not keep the earlier answer.
    EXPECT_EQ(s.frontmostBundleID(), std::nullopt);

    // Display options follow the desktop.
    EXPECT_FALSE(s.reduceMotion());
    displaySource->options.reduceMotion = true;
    displaySource->options.increaseContrast = true;
    // Both options are set before the one announcement, and the answers are read right after it,
    // with no event loop turn. The values must therefore be current as soon as announce returns,
    // even though the changed signal comes later.
    displaySource->announce();
    EXPECT_TRUE(s.reduceMotion());
    EXPECT_TRUE(s.increaseContrast());

    // The clipboard state is the controller's.
    testplatform::pasteboard().copyText(QStringLiteral("See you at\nnoon"));
    // The explicit refresh makes the controller take note of the copied text at once. The preview
    // and staleness checks below compare with the controller's answers, so they hold whatever its
    // rules for shortening or ageing are.
    controller->refreshClipboardAvailability();
    EXPECT_TRUE(s.clipboardHasText());
    EXPECT_EQ(s.clipboardPreview(), controller->clipboardPreview());
    EXPECT_EQ(s.clipboardIsStale(), controller->clipboardIsStale());
}

TEST_F(ControllerChromeSessionTest, PersonalKeyIsTheOneOfTheEngineInUse)
{
    // The key of another engine does not count; the engine's own does, read at each question.
    testplatform::environment().set(QStringLiteral("ELEVENLABS_API_KEY"), QStringLiteral("sk-test"));
    EXPECT_FALSE(session->dictationUsesPersonalKey());   // the built-in default is AssemblyAI
    testplatform::defaults().setValue(QStringLiteral("murnavel.dictation.engine"), QStringLiteral("elevenlabs"));
    EXPECT_TRUE(session->dictationUsesPersonalKey());
    testplatform::defaults().setValue(QStringLiteral("murnavel.dictation.engine"), QStringLiteral("groq"));
    // Only the ElevenLabs key is set at this point, so switching to groq gives no again. Setting
    // the Groq key then turns the same session's answer to yes, which would fail if the answer
    // were cached per engine.
    EXPECT_FALSE(session->dictationUsesPersonalKey());
    testplatform::environment().set(QStringLiteral("GROQ_API_KEY"), QStringLiteral("gsk-test"));
    EXPECT_TRUE(session->dictationUsesPersonalKey());
}

TEST_F(ControllerChromeSessionTest, ChangesArriveOnceOnTheNextTurnOfTheEventLoop)
{
    QSignalSpy changed(session.get(), &ChromeSession::changed);
    Q_EMIT controller->changed();
    Q_EMIT controller->changed();
    // Four causes fall within one turn: two controller signals, a history entry and the picker
    // flag. They must merge into a single emission, so the count is 0 before events are processed
    // and 1 after.
    history->record(QStringLiteral("copied"), {});
    session->setEmojiPickerShown(true);
    EXPECT_EQ(changed.count(), 0); // never inside the key tap that caused it
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(session->showEmojiPicker());

    displaySource->options.increaseContrast = true;
    displaySource->announce();
    QCoreApplication::processEvents();
    // The count going from 1 to 2 shows that a delivered signal leaves the session ready to
    // schedule another. A pending mark that was never cleared would stop it at 1.
    EXPECT_EQ(changed.count(), 2);
    session->setEmojiPickerShown(true); // no change, no signal
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ControllerChromeSessionTest, MenuRowsPostToTheNotificationCentreAndWriteThroughTheBindings)
{
    KeyboardOptionsMenu menu(*session);
    QList<std::pair<QString, QVariantMap>> posted;
    // The session is the context object, so this connection to the shared centre ends when the
    // session is destroyed.
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, session.get(),
                     [&](const QString& name, const QVariantMap& info) { posted.append({name, info}); });

    entry(menu.entries(), QStringLiteral("Report a bug…")).action();
    // This has to be an ASSERT, because the next lines index into the list.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].first, MurnavelNotification::openBugReport());
    EXPECT_EQ(posted[0].second.value(QStringLiteral("frontmostBundleID")).toString(), QStringLiteral("org.example.editor"));

    entry(entry(menu.entries(), QStringLiteral("Size")).children, QStringLiteral("50%")).action();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].first, MurnavelNotification::setKeyboardSizeScale());
    // Exact comparison works because 0.5 has an exact binary form. The opacity of 0.6 below has
    // none, so it is compared with a small tolerance.
    EXPECT_EQ(MurnavelNotification::doubleValue(posted[1].second, MurnavelNotification::scaleKey), 0.5);

    // A settings row: written, persisted, and announced through the controller's own signal.
    QSignalSpy controllerChanged(controller.get(), &MurnavelController::changed);
    entry(entry(menu.entries(), QStringLiteral("Opacity")).children, QStringLiteral("60%")).action();
    EXPECT_DOUBLE_EQ(controller->preferences().panelOpacity(), 0.6);
    // Read from the defaults store and not from the preferences object, which shows that the row's
    // write was persisted.
    EXPECT_DOUBLE_EQ(testplatform::defaults().doubleReading(QStringLiteral("panelOpacity")), 0.6);
    EXPECT_GE(controllerChanged.count(), 1);
}

TEST_F(ControllerChromeSessionTest, ClearedHistoryListsOnlyWhatIsCopiedAfterwards)
{
    history->record(QStringLiteral("alpha"), {});
    history->record(QStringLiteral("beta"), {});
    EXPECT_EQ(session->clipboardHistoryEntries(), (QStringList{QStringLiteral("beta"), QStringLiteral("alpha")}));

    KeyboardOptionsMenu menu(*session);
    entry(entry(menu.entries(), QStringLiteral("Clipboard")).children, QStringLiteral("Clear Clipboard History")).action();
    EXPECT_TRUE(session->clipboardHistoryEntries().isEmpty());
    EXPECT_EQ(entry(entry(menu.entries(), QStringLiteral("Clipboard")).children, QStringLiteral("Nothing copied yet")).enabled,
              false);

    // A new copy shows; an old text copied again shows again, at the front.
    history->record(QStringLiteral("gamma"), {});
    // This text was in the history before the clearing, so clearing must not ban a text for good.
    // Beta is not copied again and stays hidden, leaving alpha, then gamma, newest first.
    history->record(QStringLiteral("alpha"), {});
    EXPECT_EQ(session->clipboardHistoryEntries(), (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));
}

TEST_F(ControllerChromeSessionTest, KeyTapsAndHistoryPastesReachTheFocusedField)
{
    session->handleKeyTap(KeyboardLayout::arrowLeft());
    // Only the part before the first slash of the posted key is compared. With nothing posted,
    // value(0) gives an empty string and the check fails without reading out of range.
    EXPECT_EQ(desktop->postedKeys().value(0).section(u'/', 0, 0), QStringLiteral("123"));

    session->pasteClipboardHistoryEntry(QStringLiteral("pasted words"));
    EXPECT_EQ(field->text(), QStringLiteral("pasted words"));
}
