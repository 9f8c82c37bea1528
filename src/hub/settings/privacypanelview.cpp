/*
 * Builds a page with a privacy summary, rows for stored data, and an erase row, and carries out
 * the two actions that need more than a binding. Managing the dictionary posts two notifications,
 * the second after a delay. Erasing asks first, then deletes, then sets m_didErase for a limited
 * time. That flag drives the erase row's title and button through the refresh callback, and it
 * also blocks a second erase while it is set.
 */
#include "hub/settings/privacypanelview.h"

#include "hub/kit/alertpresenter.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/settings/settingsservices.h"
#include "platform/clock.h"
#include "settings/dictationaudioretention.h"
#include "platform/service.h"
#include "typing/murnavelnotifications.h"

#include <QHBoxLayout>
#include <QLabel>

PrivacyPanelView::PrivacyPanelView(HubSession& session, SettingsServices& services, QWidget* parent)
    : SettingsPage(session, services, parent)
{
    const SettingsBindings b = bindings();

    auto* summary = new QWidget(this);
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 2);
    summaryRow->setSpacing(8);
    auto* line = new QLabel(QStringLiteral("On-device first. Cloud only for dictation and AI polish."), summary);
    styleHubLabel(line, 12, QFont::Normal, HubDesignTokens::ink2());
    summaryRow->addWidget(line);
    auto* overview = new HubHelpButton(privacyOverview(), summary);
    overview->setObjectName(QStringLiteral("privacy-overview"));
    summaryRow->addWidget(overview);
    summaryRow->addStretch(1);
    column()->addWidget(summary);

    column()->addWidget(new HubGroupLabel(QStringLiteral("Your data")));
    auto* manage = new HubPillButton(QStringLiteral("Manage"), HubPillKind::secondary, this);
    manage->setObjectName(QStringLiteral("manage-dictionary"));
    connect(manage, &QAbstractButton::clicked, this, &PrivacyPanelView::manageDictionary);
    auto* retention = boundMenu<DictationAudioRetention>(
        this,
        fixedItems<DictationAudioRetention>({{QStringLiteral("Don't save recordings"), DictationAudioRetention::off},
                                             {QStringLiteral("1 day"), DictationAudioRetention::oneDay},
                                             {QStringLiteral("7 days"), DictationAudioRetention::sevenDays},
                                             {QStringLiteral("30 days"), DictationAudioRetention::thirtyDays},
                                             {QStringLiteral("Forever"), DictationAudioRetention::forever}}),
        b.prefBinding(&UserPreferences::dictationAudioRetention, &UserPreferences::setDictationAudioRetention), 160,
        QStringLiteral("Dictation recordings"));
    retention->setObjectName(QStringLiteral("dictationAudioRetention"));
    // Collected in a list first because the crash report row is optional, and the group is made
    // from the finished list.
    QList<QWidget*> dataRows{
        new HubSettingRow(QStringLiteral("Dictionary"), QStringLiteral("Typing words stay on this computer"),
                          QStringLiteral("Dictation words are sent with your audio to improve accuracy."), manage),
        new HubSettingRow(QStringLiteral("Dictation recordings"), QStringLiteral("How long raw audio stays in History"),
                          std::nullopt, retention)};
    // Checked once, while the page is being built, so a later change in the answer does not add or
    // remove the row.
    if (session.crashReportsConfigured()) {
        auto* crashes = boundToggle(this, b.sendCrashReportsBinding(), QStringLiteral("Send crash reports"));
        crashes->setObjectName(QStringLiteral("sendCrashReports"));
        dataRows.append(new HubSettingRow(
            QStringLiteral("Send crash reports"), QStringLiteral("Only crashes after you turn this on."),
            QStringLiteral("When Murnavel crashes, a crash log is kept on this computer. With this on, Murnavel sends "
                           "new crash logs to its crash-reporting service the next time it opens, so the bug can be "
                           "fixed. Crash logs describe the app's code at the moment of the crash — never what you "
                           "type or dictate."),
            crashes));
    }
    auto* dataGroup = settingsGroup(dataRows, this);
    dataGroup->setObjectName(QStringLiteral("your-data"));
    column()->addWidget(dataGroup);

    column()->addWidget(new HubGroupLabel(QStringLiteral("Erase")));
    auto* erase = new HubPillButton(QStringLiteral("Erase…"), HubPillKind::secondary, this);
    erase->setObjectName(QStringLiteral("erase"));
    connect(erase, &QAbstractButton::clicked, this, &PrivacyPanelView::confirmErase);
    // The title starts empty because the callback below supplies it, depending on whether an erase
    // has just happened.
    auto* eraseRow = new HubSettingRow(
        QString(), QStringLiteral("Vocabulary, History, and stats. Cannot undo."),
        QStringLiteral("Deletes learned vocabulary, the blocklist, dictation History (transcripts + recordings), and "
                       "usage stats from this computer. Settings aren't affected."),
        erase);
    eraseRow->setObjectName(QStringLiteral("erase-row"));
    // Title and button follow the same flag, so "Erased" is shown together with a disabled button,
    // and both return to normal in one refresh.
    onRefresh([this, eraseRow, erase] {
        eraseRow->titleLabel()->setText(m_didErase ? QStringLiteral("Erased") : QStringLiteral("Erase all Murnavel data"));
        erase->setEnabled(!m_didErase);
    });
    column()->addWidget(settingsGroup({eraseRow}));
}

// The adjacent literals join into one string, so each piece that runs on must end with its own
// space or two words would merge.
QString PrivacyPanelView::privacyOverview()
{
    return QStringLiteral(
        "Murnavel runs on your computer. Focused field text is read in memory for predictions and rewrites — it is not "
        "written to disk for analytics. Usage stats on the Today dashboard store counts and app names only, never "
        "document titles or typed content. Dictation audio goes to our speech-to-text partner, which deletes it right "
        "after transcribing; if that fails, a backup service transcribes it instead and may keep it for up to 2 "
        "years. AI polish and rewrites go to our AI partner under 30-day, no-training terms. None of our partners "
        "may use your data to train models. The Murnavel privacy policy names each partner.");
}

// The request to open settings is posted at once and the one to go to the vocabulary page only
// after navigateDelay, so the navigation follows the opening. Its destination travels as a single
// key and value beside the notification.
void PrivacyPanelView::manageDictionary()
{
    session().post(MurnavelNotification::openSettings());
    platform::service<Clock>().singleShot(navigateDelay, this, [this] {
        session().post(MurnavelNotification::hubNavigate(),
                       {{MurnavelNotification::destinationKey.toString(), QStringLiteral("vocabulary")}});
    });
}

// Nothing is deleted until the alert returns the erase button. The steps after that are ordered:
// delete the data, clear the copied key terms, show the result, then start the timer that ends it.
void PrivacyPanelView::confirmErase()
{
    // Holds for any caller, not just the button, which is disabled during the same period.
    if (m_didErase)
        return;
    HubAlert alert;
    alert.title = QStringLiteral("Erase all Murnavel data?");
    alert.message = QStringLiteral("This permanently deletes your learned vocabulary, blocklist, dictation History, and "
                                   "usage stats. It cannot be undone.");
    alert.buttons = {QStringLiteral("Erase"), QStringLiteral("Cancel")};
    // Both numbers are positions in the button list above: 0 is Erase and 1 is Cancel. If the
    // buttons are reordered, these and the comparison below must change with them.
    alert.destructiveButton = 0;
    alert.cancelButton = 1;
    // Any result other than 0 leaves here with the data untouched, so Cancel, which is 1, erases
    // nothing.
    if (services().alerts().present(window(), alert) != 0)
        return;
    services().eraseAllUserData();
    // The dictation key terms are a copy of the erased dictation words, imported again at the
    // next launch: they go too.
    bindings().prefBinding(&UserPreferences::elevenLabsSTTKeytermsRaw, &UserPreferences::setElevenLabsSTTKeytermsRaw)
        .set(QString());
    setDidErase(true);
    // Once erasedShownFor has passed, the row offers the erase again, so data gathered since then
    // can be deleted without reopening the page.
    platform::service<Clock>().singleShot(erasedShownFor, this, [this] { setDidErase(false); });
}

// The flag is stored before the refresh because the erase row's callback reads it; in the other
// order the row would show the previous state.
void PrivacyPanelView::setDidErase(bool erased)
{
    m_didErase = erased;
    refresh();
}
