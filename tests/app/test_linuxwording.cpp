// Nothing a user reads names macOS, a Mac, Apple's frameworks and apps or macOS settings panes:
// every hub page and settings page, the panel editor's inspector for each kind of key, the
// keyboard's caps and the tables of messages, walked offscreen.

#include "settings/vibe.h"
#include "app/bundlelocationguard.h"
#include "app/statusmenubuilder.h"
#include "audio/dictationrecorder.h"
#include "history/transcriptionhistorystore.h"
#include "support/fakes/hub/fakehubsession.h"
#include "hub/hubpages.h"
#include "hub/hubshellview.h"
#include "hub/pages/hubcontentservices.h"
#include "support/fakes/hub/fakesettingsservices.h"
#include "hub/settings/settingshubpages.h"
#include "hub/settings/settingspanelview.h"
#include "panels/custompanelstore.h"
#include "paneleditor/actionkind.h"
#include "paneleditor/keyactionsection.h"
#include "paneleditor/panelinspectorview.h"
#include "panels/paneleditormodel.h"
#include "panels/panelenums.h"
#include "panels/panelkeycatalog.h"
#include "panels/paneltemplate.h"
#include "panels/shortcutrunner.h"
#include "support/fakes/platform/faketoolrunner.h"
#include "focusedfield/focusedappreadererror.h"
#include "settings/keyboardlayout.h"
#include "settings/settingsbindings.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"
#include "typing/controllerdictationsession.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whole words, so that "Macro" or "Commander" pass; the glyphs anywhere.
const QRegularExpression& denied()
{
    // Built once and shared by all checks. The words sit between \b marks, so "Option" is caught
    // but "Options" is not, and the match is case-sensitive, so an ordinary lower-case "command"
    // passes. The glyphs stand outside the marks because they are not word characters: a \b before
    // the first glyph of "⌃⌥⌘K" would never match at the start of a text.
    static const QRegularExpression words(
        uR"(\b(Mac|Macs|macOS|OS X|System Settings|System Preferences|NSSpellChecker|NS[A-Z]\w+|AppKit|SF Pro|SF Mono|)"
        uR"(SF Rounded|Finder|Spotlight|Mission Control|Launchpad|Dock|Command|Option|Cmd|Shortcuts app|iCloud|)"
        uR"(~/Applications|Keychain Access)\b|[⌘⌥⌃])"_s);
    return words;
}

// Every text a widget tree shows or says: labels, buttons, menu rows, fields, tool tips and
// accessible names and descriptions.
QStringList textsOf(const QWidget& root)
{
    QStringList texts;
    // findChildren returns descendants only, so the root is added by hand; otherwise its own title
    // and tool tip would be missed. Hidden descendants are included as well, so text counts even
    // while its widget is not on screen.
    QList<const QWidget*> widgets{&root};
    for (const QWidget* w : root.findChildren<QWidget*>())
        widgets.append(w);
    for (const QWidget* w : widgets) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->windowTitle();
        if (const auto* label = qobject_cast<const QLabel*>(w))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            texts << button->text();
        if (const auto* field = qobject_cast<const QLineEdit*>(w))
            texts << field->text() << field->placeholderText();
        // Takes every row of the list, not just the current one, since the user reads the others
        // on opening it.
        if (const auto* box = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
    }
    // Every widget adds four strings, and many of them are empty. Dropping these keeps the
    // emptiness check in expectNoMacWords meaningful: a tree without any text gives an empty list.
    texts.removeAll(QString());
    return texts;
}

// Fails on an empty list first, because a page that was never built would otherwise pass with
// nothing to check. Each offending text is then reported separately, with its place, so one run
// shows them all.
void expectNoMacWords(const QString& where, const QStringList& texts)
{
    EXPECT_FALSE(texts.isEmpty()) << where.toStdString() << " shows nothing: the walk found no text";
    for (const QString& text : texts)
        EXPECT_FALSE(denied().match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
}

class LinuxWording : public ::testing::Test
{
protected:
    // Must stay ahead of settings, which is given its address: members are built in the order of
    // declaration and destroyed in reverse.
    FakeHubSession session;
    FakeSettingsServices settings{&session};
};

// Checks the pattern itself. If it stopped matching, the page walks would still pass and say
// nothing, so known offenders must be caught here and near misses such as "Macro" and "Options
// Menu" let through.
TEST(LinuxWordingDenyList, CatchesTheMacWordsAndPassesOthers)
{
    for (const char16_t* text : {u"Typing words stay on this Mac", u"Open System Settings…", u"⌃⌥⌘K",
                                 u"Spell suggestions (NSSpellChecker)", u"SF Pro", u"⌘ Command"})
        EXPECT_TRUE(denied().match(QString::fromUtf16(text)).hasMatch()) << QString::fromUtf16(text).toStdString();
    for (const char16_t* text : {u"Macro", u"Ctrl+Alt+K", u"Commander", u"this computer", u"Options Menu"})
        EXPECT_FALSE(denied().match(QString::fromUtf16(text)).hasMatch()) << QString::fromUtf16(text).toStdString();
}

TEST_F(LinuxWording, HubAndSettingsPages)
{
    // Marks the privacy card as seen, so that it does not cover the hub at this first opening.
    testplatform::defaults().setValue(u"hasSeenPrivacyOnboarding"_s, true);
    // The pages are walked as they read without accessibility trust; wording that appears only
    // once it is granted is not reached by this test.
    session.setAccessibilityTrusted(false);
    // The stores are handed over as plain pointers, so they are declared before the hub and
    // outlive it.
    TranscriptionHistoryStore history;
    InsertsStore inserts;
    VocabularyStore vocabulary;
    HubContentServices content;
    content.history = &history;
    content.inserts = &inserts;
    content.vocabulary = &vocabulary;
    // The table is filled completely, content pages and settings pages included, before the shell
    // is built from it.
    HubPageTable table = HubPageTable::standard();
    addHubContentPages(table, content);
    SettingsHubPages::install(table, settings);
    HubShellView hub(session, table);
    hub.resize(1200, 800);
    hub.show();
    // Selecting comes before collecting, so that the chosen page is in place when the tree is
    // walked. The walk starts at the shell, so the text around the page is checked again for each
    // destination. A failure names the destination by its enum number.
    for (const HubDestination destination : HubDestinations::allCases()) {
        hub.select(destination);
        expectNoMacWords(u"hub page "_s + QString::number(int(destination)), textsOf(hub));
    }

    HubPendingValue pending;
    // The categories are listed by hand, unlike the hub's destinations, so a new settings category
    // is covered only once its name is added here.
    for (const QString& category : {u"keyboard"_s, u"appearance"_s, u"dictation"_s, u"accessibility"_s, u"privacy"_s}) {
        SettingsPanelView page(session, settings, pending, category);
        page.resize(1040, 720);
        page.show();
        expectNoMacWords(u"settings "_s + category, textsOf(page));
    }
}

// The inspector of a key of every kind, on a system without the shortcuts tool and with it.
TEST_F(LinuxWording, PanelEditorInspector)
{
    for (const bool shortcuts : {false, true}) {
        FakeToolRunner tools;
        // The first pass reports the runner's tool as missing, so the inspector is also read in
        // the state where shortcuts cannot run.
        if (!shortcuts)
            tools.missing = {ShortcutRunnerOptions().tool};
        for (const ActionKind kind : ActionKinds::all()) {
            // A fresh collection for each kind keeps the keys of earlier rounds out of the panel
            // under test.
            PanelCollection collection = PanelCollection::defaultCollection();
            // Adds a second panel whose id is passed to defaultAction below, so that an action
            // which needs a panel to point at gets one that exists.
            collection.panels.append(PanelTemplates::makePanel(PanelTemplate::media));
            PanelButton key;
            key.id = QUuid::createUuid();
            key.frame = {0, 0, 4, 4};
            key.action = ActionKinds::defaultAction(kind, collection.panels.last().id).value_or(PanelAction{});
            // Replaces the default with a definite chord, so that the inspector has a key
            // combination to put into words.
            if (kind == ActionKind::pressKeys)
                key.action = PanelActions::PressKeys{{KeyChord{6, 0x1E0000}}};
            // The key goes into the first panel, and the model then selects the keyboard strip, so
            // the test relies on the strip being first in the default collection. The panel is
            // selected before the key, which has to be found in it.
            collection.panels[0].buttons.append(key);
            CustomPanelStore store(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
            PanelEditorModel model(collection, [&store](const PanelCollection& c) { store.save(c); });
            model.selectPanel(PanelCollection::keyboardStripID());
            model.setSelection({key.id});
            PanelInspectorView::Services services;
            // Only a pointer is passed, so the runner is declared ahead of the view and outlives
            // it.
            services.tools = &tools;
            PanelInspectorView view(model, services);
            view.resize(380, 900);
            view.show();
            expectNoMacWords(ActionKinds::label(kind), textsOf(view));
        }
    }
}

// Texts that reach the user without a window of their own: errors, notices, the names of
// keys, templates and shortcuts.
TEST(LinuxWordingTables, MessagesAndNames)
{
    // All tables go into one list checked at the end. A failure therefore reads "tables" plus the
    // offending text, and one table coming back empty goes unnoticed as long as others have
    // entries.
    QStringList texts;
    for (const auto& error : {FocusedAppReaderError::axFailure(-25200), FocusedAppReaderError::notTrusted(),
                              FocusedAppReaderError::noFocusedElement(), FocusedAppReaderError::notTextField()})
        texts << error.description();
    texts << DictationRecorderError{DictationRecorderError::Kind::invalidInputFormat, {}}.description();
    texts << BundleLocationGuard::Reason{u"/tmp/x/murnavel"_s, u"/tmp/x"_s}.detail();
    texts << DictationSession::micDeniedMessage.toString() << DictationSession::passwordFieldMessage.toString()
          << DictationSession::noTargetMessage.toString() << DictationSession::micGrantedLaterMessage.toString();
    texts << ShortcutRunner::unavailableMessage() << ShortcutRunner::didNotRunMessage(u"Tea"_s)
          << ShortcutRunner::stoppedMessage(u"Tea"_s);
    // Walks the enum through allCases, as the templates below do, so any value that allCases lists
    // is checked without a change here.
    for (const SystemEvent event : allCases<SystemEvent>())
        texts << displayName(event);
    for (const PanelTemplate panelTemplate : allCases<PanelTemplate>()) {
        texts << PanelTemplates::title(panelTemplate);
        for (const PanelButton& button : PanelTemplates::makePanel(panelTemplate).buttons)
            texts << button.style.name;
    }
    for (const PanelKeyCatalog::ModifierName& modifier : PanelKeyCatalog::modifierOrder())
        texts << modifier.name;
    for (const KeyRow& row : KeyboardLayout::rows())
        for (const KeyboardKey& key : row)
            texts << key.label;
    for (const auto& item : StatusMenuBuilder::items({}, true))
        texts << item.title;
    // Freshly built preferences hold the default chords. Their labels are composed from key code,
    // modifiers, character and mouse button, which is where a modifier glyph could slip in without
    // appearing in any table of texts.
    const UserPreferences defaults;
    for (const HotkeyChord& chord : {defaults.hotkeyChord(), defaults.dictationHotkeyChord(), defaults.scanSelectChord()})
        texts << SettingsBindings::hotkeyChordLabel(chord.keyCode, chord.modifiers, chord.character, chord.mouseButton);
    texts << KeyActionSection::stickyNote << KeyActionSection::goBackNote;
    texts.removeAll(QString());
    expectNoMacWords(u"tables"_s, texts);
}

} // namespace
