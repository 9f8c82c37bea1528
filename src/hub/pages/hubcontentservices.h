#pragma once

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AlertPresenter;
class HubPageTable;
class InsertsStore;
class QWidget;
class TranscriptionHistoryStore;
class UserPreferences;
class VocabularyStore;

// The save panel of a page: shown without blocking the page; `done` gets the chosen path, or
// nothing when the user cancelled. It never runs after `parent` is gone.
class FileChooser
{
public:
    struct SaveRequest
    {
        QString title;
        QString proposedName;
        // Name filters, e.g. "Audio (*.caf)".
        QString filter;
    };

    virtual ~FileChooser() = default;
    virtual void chooseSaveLocation(QWidget* parent, const SaveRequest& request,
                                    std::function<void(std::optional<QString>)> done) = 0;
};

// A non-modal QFileDialog.
class DialogFileChooser : public FileChooser
{
public:
    void chooseSaveLocation(QWidget* parent, const SaveRequest& request,
                            std::function<void(std::optional<QString>)> done) override;
};

// What the content pages reach beyond the hub session: the stores, the retry of a saved
// recording, the save panel, the alerts, and the dictation learner's forgetting of a word.
struct HubContentServices
{
    using RetryTranscript = std::function<QCoro::Task<>(QUuid id, const UserPreferences& preferences)>;

    TranscriptionHistoryStore* history = nullptr;
    InsertsStore* inserts = nullptr;
    VocabularyStore* vocabulary = nullptr;
    RetryTranscript retryTranscript;
    std::shared_ptr<FileChooser> fileChooser;
    std::shared_ptr<AlertPresenter> alerts;
    // Forgets a learned dictation word (and posts "murnavel.learnedVocabularyDidChange" when
    // it removed something). Empty while no dictation learner runs: the pages then only reload.
    std::function<void(const QString& word)> forgetLearnedDictationWord;

    // The process's shared stores, the real retry service, QFileDialog and QMessageBox.
    [[nodiscard]] static HubContentServices shared();
};

// Adds the Transcripts (history and streak), Inserts, Vibe and Dictionary pages.
void addHubContentPages(HubPageTable& table, const HubContentServices& services);
