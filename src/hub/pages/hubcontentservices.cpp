/*
 * Gathers the stores and services that the content pages work with into one bundle, and enters a
 * factory for each of those pages in the hub's page table. The stores are held by raw pointer, the
 * file chooser and the alerts by shared ownership, so a copied bundle still reaches the same
 * objects. The save dialog is here too; it returns at once and answers later through a callback.
 */
#include "hub/pages/hubcontentservices.h"

#include "history/transcriptionhistorystore.h"
#include "hub/hubpages.h"
#include "hub/kit/alertpresenter.h"
#include "hub/pages/historypanelview.h"
#include "hub/pages/insertspanelview.h"
#include "hub/pages/vibepanelview.h"
#include "hub/pages/vocabularypanelview.h"
#include "transcription/transcriptionretryservice.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QFileDialog>
#include <QPointer>

void DialogFileChooser::chooseSaveLocation(QWidget* parent, const SaveRequest& request,
                                           std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->selectFile(request.proposedName);
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    // The dialog frees itself after closing, so nobody has to keep the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    // The dialog is the parent's child, so its answers stop with the page.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        // An accepted dialog without a file counts as a cancel, so `done` gets either a path or
        // nullopt.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

HubContentServices HubContentServices::shared()
{
    // forgetLearnedDictationWord stays empty here. Test it before a call: an empty std::function
    // throws.
    HubContentServices services;
    services.history = &TranscriptionHistoryStore::shared();
    services.inserts = &InsertsStore::shared();
    services.vocabulary = &VocabularyStore::shared();
    services.retryTranscript = [](QUuid id, const UserPreferences& preferences) {
        return TranscriptionRetryService::retryTranscript(id, preferences);
    };
    services.fileChooser = std::make_shared<DialogFileChooser>();
    services.alerts = std::make_shared<MessageBoxAlertPresenter>();
    return services;
}

void addHubContentPages(HubPageTable& table, const HubContentServices& services)
{
    // The bundle is captured by value, since a factory can run after this function has returned
    // and `services` is gone.
    const auto transcripts = [services](const HubPageContext& context) -> QWidget* {
        return new HistoryPanelView(context.session, services, context.initialTab);
    };
    table.set(HubDestination::history, transcripts);
    table.set(HubDestination::streak, transcripts);
    table.set(HubDestination::inserts,
              [services](const HubPageContext& context) -> QWidget* { return new InsertsPanelView(context.session, services); });
    table.set(HubDestination::vibe, [](const HubPageContext& context) -> QWidget* { return new VibePanelView(context.session); });
    table.set(HubDestination::vocabulary, [services](const HubPageContext& context) -> QWidget* {
        return new VocabularyPanelView(context.session, services);
    });
}
