#pragma once

#include "history/transcriptionrecord.h"
#include "hub/pages/hubcontentservices.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class HubIconButton;
class HubRowsCard;
class QAbstractButton;
class HubSession;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TranscriptRow;
struct TranscriptionDaySection;

// The Transcripts page: the dictation history as one card of rows per day, newest first,
// under a header with the clear-all menu and a standing notice on how to dictate; an
// empty-state card without history. Rows copy, retry, undo the AI edit, delete and extract
// the saved audio of their record; failures of a retry or an extraction show in the
// "Retry failed" alert.
//
// Page state (hovered, copied, retrying, the pending alert) lives here and starts empty with
// each page. Its delayed steps (the copied mark's 1.5 s, a retry's end, the save panel's
// answer) do nothing once the page is gone.
//
// Rows are built in batches of rowBatch: the first with the page, the next each time the
// scroll area that holds the page comes within half a screen of the last built row. A page outside
// a scroll area builds the rest when it is shown. A change of the history rebuilds as many rows
// as were built before.
class HistoryPanelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds copiedMarkDuration{1500};
    static constexpr int rowBatch = 20;

    // `initialTab` is accepted and ignored: the page is the same for every deep link.
    HistoryPanelView(HubSession& session, HubContentServices services, const std::optional<QString>& initialTab = {},
                     QWidget* parent = nullptr);
    ~HistoryPanelView() override;

    // "murnavel-dictation-yyyy-MM-dd_HHmm.caf" in local time.
    [[nodiscard]] static QString exportFilename(const TranscriptionRecord& record);
    // The trimmed final text; none for a failure or a blank text.
    [[nodiscard]] static std::optional<QString> copyableText(const TranscriptionRecord& record);
    // "hh:mm AP" in local time and the current locale.
    [[nodiscard]] static QString timeText(const QDateTime& createdAt);

    [[nodiscard]] const std::optional<QUuid>& hoveredID() const { return m_hoveredID; }
    [[nodiscard]] const std::optional<QUuid>& copiedID() const { return m_copiedID; }
    [[nodiscard]] const std::optional<QUuid>& retryingID() const { return m_retryingID; }
    // The rows built so far, and the one of `id` when it is built.
    [[nodiscard]] QList<TranscriptRow*> rows() const;
    [[nodiscard]] TranscriptRow* row(const QUuid& id) const;
    [[nodiscard]] bool hasUnbuiltRows() const;
    [[nodiscard]] bool anyRetryRunning() const { return m_retryingID.has_value(); }

    // The row actions.
    void copy(const QString& text, const QUuid& id);
    void retry(const TranscriptionRecord& record);
    void extractAudio(const TranscriptionRecord& record);
    void undoAIEdit(const QUuid& id);
    void deleteRecord(const QUuid& id);
    // Pointer entering (true) or leaving (false) the row of `id`.
    void pointerMoved(const QUuid& id, bool entered);
    // The header menu's "Clear all transcripts": asks, then clears on "Clear All".
    void confirmClearAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // Appends up to `count` rows after the last built one, opening day cards as needed.
    void buildRows(int count);
    // Builds the next batch when the scroll area shows the end of what is built.
    void buildRowsNearTheEnd();
    void applyRowStates();
    void finishRetry(const QUuid& id, const std::optional<QString>& error);
    void showFailure(const QString& description);
    void presentFailureAlert();
    [[nodiscard]] QWidget* header();
    [[nodiscard]] QWidget* promoBanner() const;
    [[nodiscard]] QWidget* emptyState() const;
    [[nodiscard]] HubRowsCard* sectionView(const TranscriptionDaySection& section);

    HubSession& m_session;
    HubContentServices m_services;
    QVBoxLayout* m_sections = nullptr;
    HubIconButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QScrollArea> m_scrollArea;

    // The days of the history and where building stopped: the next row is record
    // m_nextRecord of day m_nextDay, to go into m_openCard (none: the day has no card yet).
    QList<TranscriptionDaySection> m_days;
    qsizetype m_nextDay = 0;
    qsizetype m_nextRecord = 0;
    HubRowsCard* m_openCard = nullptr;
    QList<TranscriptRow*> m_rows;

    std::optional<QUuid> m_retryingID;
    std::optional<QString> m_retryError;
    bool m_alertPending = false;
    std::optional<QUuid> m_hoveredID;
    std::optional<QUuid> m_copiedID;
};

// One transcript of a day card: time, text (or its retrying or failed state), app name, and
// the copy, Retry and menu buttons. It keeps no state of its own: the page tells it what to
// show.
class TranscriptRow : public QWidget
{
    Q_OBJECT
public:
    TranscriptRow(HistoryPanelView& page, TranscriptionRecord record, bool retrying, QWidget* parent = nullptr);

    [[nodiscard]] const TranscriptionRecord& record() const { return m_record; }
    void setLook(bool hovered, bool copied);
    [[nodiscard]] bool isHoveredLook() const { return m_hovered; }
    // The copy button, Retry and the menu button, when the row has them.
    [[nodiscard]] HubIconButton* copyButton() const { return m_copy; }
    [[nodiscard]] QAbstractButton* retryButton() const { return m_retry; }
    [[nodiscard]] HubIconButton* menuButton() const { return m_menuButton; }
    // Built when first asked for (most rows never open theirs), from the page's state then.
    [[nodiscard]] QMenu* menu();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QWidget* stateLine(bool retrying) const;
    void buildMenu();

    HistoryPanelView& m_page;
    TranscriptionRecord m_record;
    HubIconButton* m_copy = nullptr;
    QAbstractButton* m_retry = nullptr;
    HubIconButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    bool m_hovered = false;
};
