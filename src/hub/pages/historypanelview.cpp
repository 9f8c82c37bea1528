/*
 * Draws the saved dictations as day cards and carries out the actions of their rows. Data flows
 * one way: the store signals recordsChanged, render() throws away the cards and takes a fresh list
 * of days, and buildRows() turns that list into rows from a saved position. Clicks and pointer
 * moves travel back from a row to the page, which changes its own state or the store and then
 * pushes the result out through applyRowStates() or render(). Retries, save dialogs and alerts can
 * outlast the page, so their continuations check a QPointer before they touch it.
 */
#include "hub/pages/historypanelview.h"

#include "history/transcriptionhistorystore.h"
#include "hub/hubsession.h"
#include "hub/kit/alertpresenter.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/pages/pagewidgets.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "transcription/transcriptionretryservice.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHash>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

const Log logger(u"hub");

// A transcript's wrapped text, measured once per width. Each batch of rows added to a long
// history lays the page out again, asking every text for its height at a few widths, and
// measuring them anew each time grew with the rows already built. A row's text never changes
// (a changed record gets a new row).
class WrappedText : public QLabel
{
public:
    // Plain text format keeps a transcript that contains markup such as "<b>" showing those
    // characters literally. The text is set here, before anything is measured; a later setText()
    // would not empty m_heights and would leave stale heights behind.
    WrappedText(const QString& text, double size, const QColor& colour, const QString& objectName)
    {
        setText(text);
        setTextFormat(Qt::PlainText);
        styleHubLabel(this, size, QFont::Normal, colour);
        setObjectName(objectName);
        setWordWrap(true);
    }

    [[nodiscard]] int heightForWidth(int width) const override
    {
        // Heights are remembered per width, so a layout pass that repeats a width costs one hash
        // lookup.
        if (const auto it = m_heights.constFind(width); it != m_heights.cend())
            return *it;
        // Bounds the cache while a window is being resized: with eight widths stored, a ninth new
        // one empties the table and becomes its only entry.
        if (m_heights.size() >= 8)
            m_heights.clear();
        return m_heights[width] = QLabel::heightForWidth(width);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // A new font or style changes how the text wraps, so the stored heights are dropped before
        // the base class reacts and may ask for a new layout.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    // Width to height. Mutable because heightForWidth() is const yet fills it.
    mutable QHash<int, int> m_heights;
};

// Copies `source` over `destination` through a temporary file beside it, so a failed copy
// leaves whatever was at the destination as it was. Returns the reason of a failure.
std::optional<QString> copyReplacing(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("The recording could not be read: %1").arg(in.errorString());
    // QSaveFile writes to a temporary file and puts it in place of the destination in commit().
    // Each earlier return leaves the destination as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("“%1” could not be written: %2").arg(destination, out.errorString());
    while (!in.atEnd()) {
        // Reads at most 65536 bytes at a time, so a long recording is not held in memory whole. A
        // file of 150000 bytes goes through as 65536, 65536 and 18928.
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk alone does not say why nothing came; the error state tells a failed read
        // apart. Without this check a broken read could be committed as a shortened recording.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return QStringLiteral("The recording could not be read: %1").arg(in.errorString());
        }
        // A short write counts as a failure as well as the -1 of an outright error, since either
        // would leave a gap in the copy.
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return QStringLiteral("“%1” could not be written: %2").arg(destination, out.errorString());
        }
    }
    // The replacement itself can still fail here, so success is reported only after commit()
    // returns true. An empty source skips the loop and commits an empty file.
    if (!out.commit())
        return QStringLiteral("“%1” could not be written: %2").arg(destination, out.errorString());
    return std::nullopt;
}

// Waits for the retry and turns its outcome into one call of finish: no error on success, a
// description on failure. The page may be destroyed during the wait, and finish captures a bare
// pointer to it, so the QPointer is tested after the co_await and finish is skipped when the page
// has gone.
QCoro::Task<> runRetry(QPointer<HistoryPanelView> page, HubContentServices::RetryTranscript retry, QUuid id,
                       const UserPreferences& preferences, std::function<void(const QUuid&, const std::optional<QString>&)> finish)
{
    std::optional<QString> error;
    // The retry's own error type is caught first so that its description() is shown; other
    // standard exceptions fall back to what().
    try {
        co_await retry(id, preferences);
    } catch (const TranscriptionRetryError& failure) {
        error = failure.description();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (page)
        finish(id, error);
}

} // namespace

// Builds the fixed parts once, then lets render() fill the part that changes. The first render()
// needs both m_menuButton, which header() creates, and m_sections, so it has to stay last.
HistoryPanelView::HistoryPanelView(HubSession& session, HubContentServices services, const std::optional<QString>&,
                                   QWidget* parent)
    : QWidget(parent), m_session(session), m_services(std::move(services))
{
    setObjectName(QStringLiteral("hub-page-history"));
    auto* column = new QVBoxLayout(this);
    // Room for the cards' shadows.
    column->setContentsMargins(0, 0, 6, 6);
    column->setSpacing(20);
    column->addWidget(header());
    column->addWidget(promoBanner());
    // The day cards get a container of their own, so render() can empty its layout without
    // touching the header and the banner above it.
    auto* sections = new QWidget;
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(20);
    column->addWidget(sections);
    // Takes up the spare height below the cards, so a short history stays at the top of the page.
    column->addStretch(1);
    connect(m_services.history, &TranscriptionHistoryStore::recordsChanged, this, &HistoryPanelView::render);
    render();
}

HistoryPanelView::~HistoryPanelView() = default;

// The name goes down to the minute: a record made at 14:07 on 5 March 2024 gives a name ending in
// "2024-03-05_1407.caf" with English digits. Two records of the same minute get the same suggested
// name.
QString HistoryPanelView::exportFilename(const TranscriptionRecord& record)
{
    return QStringLiteral("murnavel-dictation-") + QLocale().toString(record.createdAt.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmm"))
           + QStringLiteral(".caf");
}

// A failure reason wins over the text, so a failed record yields nothing even if it holds some
// final text. The row's copy button and the menu's copy entry both depend on this result, which
// keeps them in agreement.
std::optional<QString> HistoryPanelView::copyableText(const TranscriptionRecord& record)
{
    if (record.failureReason)
        return std::nullopt;
    const QString text = trimmedText(record.finalText);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// With the AP marker, hh counts in twelve hours and pads to two digits: 14:05 reads "02:05 PM" in
// an English locale.
QString HistoryPanelView::timeText(const QDateTime& createdAt)
{
    return QLocale().toString(createdAt.toLocalTime(), QStringLiteral("hh:mm AP"));
}

// Creates m_menuButton, which render() later shows or hides, and the menu behind it. The menu
// belongs to the page, while the button ends up under the returned row.
QWidget* HistoryPanelView::header()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hubPageLabel(QStringLiteral("Transcripts"), 26, QFont::Bold, HubDesignTokens::ink()), 0, Qt::AlignBottom);
    layout->addStretch(1);
    m_menuButton = new HubIconButton(QStringLiteral("ellipsis.circle"), 16, HubDesignTokens::ink3(), QSize(24, 24));
    nameControl(m_menuButton, QStringLiteral("transcripts-menu"), QStringLiteral("More"));
    m_menu = new QMenu(this);
    QAction* clear = m_menu->addAction(hubSymbolIcon(QStringLiteral("trash"), HubDesignTokens::rose()),
                                       QStringLiteral("Clear all transcripts"));
    clear->setObjectName(QStringLiteral("transcripts-clear-all"));
    connect(clear, &QAction::triggered, this, &HistoryPanelView::confirmClearAll);
    // The menu opens at the button's lower left corner, converted to screen coordinates because
    // popup() expects those.
    connect(m_menuButton, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    layout->addWidget(m_menuButton, 0, Qt::AlignBottom);
    return row;
}

// Built once by the constructor and placed outside m_sections, so changes of the history leave it
// alone.
QWidget* HistoryPanelView::promoBanner() const
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("transcripts-promo"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(hubPageLabel(QStringLiteral("Dictate anywhere you type"), 18, QFont::Bold, Qt::white));
    QColor soft(Qt::white);
    soft.setAlphaF(0.85);
    auto* body = hubPageLabel(
        QStringLiteral("Tap your dictation hotkey, speak, and Murnavel inserts the text into whatever app you're in."), 12,
        QFont::Normal, soft);
    body->setWordWrap(true);
    text->addWidget(body);
    row->addLayout(text, 1);
    row->addSpacing(8);
    QColor icon(Qt::white);
    icon.setAlphaF(0.9);
    row->addWidget(new HubSymbolView(QStringLiteral("mic.fill"), 34, icon, false, 40));
    hubChunky(card, 16, HubDesignTokens::blurple(), 2.5, 5);
    return card;
}

// Made afresh by render() each time it finds no records and no load in progress, and discarded
// with the other contents of m_sections at the next render().
QWidget* HistoryPanelView::emptyState() const
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("transcripts-empty"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 48, 24, 48);
    column->setSpacing(10);
    column->addWidget(new HubSymbolView(QStringLiteral("waveform"), 30, HubDesignTokens::ink3(), false, 40), 0,
                      Qt::AlignHCenter);
    auto* title = hubPageLabel(QStringLiteral("No transcriptions yet"), 15, QFont::DemiBold, HubDesignTokens::ink());
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = hubPageLabel(
        QStringLiteral("Your dictations will appear here once you start using Murnavel to speak text."), 12, QFont::Normal,
        HubDesignTokens::ink3());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaximumWidth(320);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    hubChunky(card, 16, HubDesignTokens::surface(), 2.5, 4);
    return card;
}

// Adds the day's title and an empty card to the end of m_sections itself, and returns just the
// card for buildRows() to fill. Blocks therefore appear in the order of the calls, which has to be
// the order of m_days.
HubRowsCard* HistoryPanelView::sectionView(const TranscriptionDaySection& section)
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("transcripts-section-") + section.id);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(section.title.toUpper());
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("transcripts-section-title"));
    styleHubLabel(title, 10, QFont::Medium, HubDesignTokens::ink3(), HubFontDesign::monospaced);
    title->setContentsMargins(2, 0, 0, 0);
    column->addWidget(title);
    auto* card = new HubRowsCard(0, 12);
    card->setObjectName(QStringLiteral("transcripts-day-card"));
    column->addWidget(card);
    m_sections->addWidget(block);
    return card;
}

// Rebuilds everything under the banner from the store's current records. The old rows go away, so
// pointers to them from rows() or row() must not be kept across this call.
void HistoryPanelView::render()
{
    // takeAt() hands over the layout item but leaves the widget alive under its parent, so widget
    // and item are disposed of separately.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discardWidget(widget);
        delete item;
    }
    // Counted before the list is cleared. A reader who had scrolled to 60 rows gets 60 again,
    // max(20, 60), instead of being thrown back to the first 20; a first render has 0 and builds
    // 20.
    const int built = int(m_rows.size());
    m_rows.clear();
    // The open card was among the widgets just discarded. The pointer and the position must be
    // reset together, or the next batch would go into the old card or start in the middle of the
    // new list.
    m_openCard = nullptr;
    m_nextDay = m_nextRecord = 0;
    m_days.clear();
    const bool empty = m_services.history->records().isEmpty();
    // With no records there is nothing to clear, so the header menu is hidden as well.
    m_menuButton->setVisible(!empty);
    if (empty) {
        // A large history still loading is not "no transcriptions yet".
        if (!m_services.history->isLoading())
            m_sections->addWidget(emptyState());
        return;
    }
    // A list held by the page, so m_nextDay and m_nextRecord keep their meaning between batches
    // until the next render() replaces it.
    m_days = m_services.history->sections();
    buildRows(std::max(rowBatch, built));
    // New rows start neither hovered nor copied. This gives the marks back to the rows whose ids
    // the page still remembers.
    applyRowStates();
}

// Continues where the last call stopped. With days of 12 and 15 records and a count of 20, the
// first call builds 12 rows and then 8, stopping at day 1, record 8 with that card still open; the
// next adds the remaining 7 to the same card. Callers follow up with applyRowStates().
void HistoryPanelView::buildRows(int count)
{
    for (int n = 0; n < count && m_nextDay < m_days.size(); ++n) {
        const TranscriptionDaySection& day = m_days.at(m_nextDay);
        if (!m_openCard)
            m_openCard = sectionView(day);
        // Reads a record before checking the day's size, so each day in m_days must hold at least
        // one.
        const TranscriptionRecord& record = day.records.at(m_nextRecord);
        // An empty m_retryingID equals no id, so without a running retry no row is built in the
        // retrying state.
        auto* row = new TranscriptRow(*this, record, m_retryingID == record.id);
        m_openCard->addRow(row);
        m_rows.append(row);
        // Moving on as soon as a day's last record is built closes its card, and it is what lets
        // hasUnbuiltRows() look at the day alone.
        if (++m_nextRecord == day.records.size()) {
            ++m_nextDay;
            m_nextRecord = 0;
            m_openCard = nullptr;
        }
    }
}

bool HistoryPanelView::hasUnbuiltRows() const
{
    return m_nextDay < m_days.size();
}

// The search for a scroll area waits until the page is shown, because the constructor may run
// before the page is placed in one. Once found, later shows return early, so the scroll bar is
// connected once per area.
void HistoryPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_scrollArea)
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            m_scrollArea = area;
            break;
        }
    }
    if (!m_scrollArea) {
        // Ends because each call builds at least one row while any are left.
        while (hasUnbuiltRows())
            buildRows(rowBatch);
        applyRowStates();
        return;
    }
    // The range grows after each batch is laid out, so a tall window fills batch by batch.
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &HistoryPanelView::buildRowsNearTheEnd);
    connect(bar, &QScrollBar::rangeChanged, this, &HistoryPanelView::buildRowsNearTheEnd);
    // The range may already be settled by now, in which case neither signal would come to start
    // the first check.
    buildRowsNearTheEnd();
}

// Adds at most one batch per call; the taller content then changes the range, which calls this
// again until enough lies below the view or the rows run out.
void HistoryPanelView::buildRowsNearTheEnd()
{
    if (!m_scrollArea || !hasUnbuiltRows())
        return;
    const QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // The difference is the height still hidden below the view. In a view 600 high with a maximum
    // of 2000, position 1650 leaves 350, more than 300, and nothing happens; position 1750 leaves
    // 250 and builds. Content that fits entirely has a difference of 0 and builds too.
    if (bar->maximum() - bar->value() > m_scrollArea->viewport()->height() / 2)
        return;
    buildRows(rowBatch);
    applyRowStates();
}

QList<TranscriptRow*> HistoryPanelView::rows() const
{
    return m_rows;
}

// A null result can also mean that the record exists but its row has not been built yet.
TranscriptRow* HistoryPanelView::row(const QUuid& id) const
{
    for (TranscriptRow* candidate : rows())
        if (candidate->record().id == id)
            return candidate;
    return nullptr;
}

// Sends the page's hovered and copied ids to the built rows. Setting every row, not just the
// changed one, also clears the previous holder of a mark.
void HistoryPanelView::applyRowStates()
{
    for (TranscriptRow* row : rows())
        row->setLook(m_hoveredID == row->record().id, m_copiedID == row->record().id);
}

// A leave clears the mark only if it still belongs to that row. Should B's enter arrive before A's
// leave, B stays hovered.
void HistoryPanelView::pointerMoved(const QUuid& id, bool entered)
{
    if (entered)
        m_hoveredID = id;
    else if (m_hoveredID == id)
        m_hoveredID.reset();
    applyRowStates();
}

void HistoryPanelView::copy(const QString& text, const QUuid& id)
{
    platform::service<Pasteboard>().writeItems({PasteboardItem::fromText(text)});
    m_copiedID = id;
    applyRowStates();
    // The timer clears the mark only if it is still on this record. Copy A, then B one second
    // later: A's timer fires at 1.5 s, finds B and does nothing, and B's clears the mark at 2.5 s.
    platform::service<Clock>().singleShot(copiedMarkDuration, this, [this, id] {
        if (m_copiedID == id) {
            m_copiedID.reset();
            applyRowStates();
        }
    });
}

// Allows one retry at a time for the whole page. A second request, or one without a retry service,
// is dropped silently.
void HistoryPanelView::retry(const TranscriptionRecord& record)
{
    if (m_retryingID || !m_services.retryTranscript)
        return;
    // Set before render(), because the new rows read it to show the spinner and to disable their
    // Retry buttons.
    m_retryingID = record.id;
    render();
    runRetry(this, m_services.retryTranscript, record.id, m_session.preferences(),
             [this](const QUuid& id, const std::optional<QString>& error) { finishRetry(id, error); });
}

// Runs after success and failure alike. The retry mark is cleared before render(), so the rebuilt
// rows lose the spinner and get working Retry buttons again.
void HistoryPanelView::finishRetry(const QUuid& id, const std::optional<QString>& error)
{
    const auto& records = m_services.history->records();
    const bool stillThere = std::any_of(records.begin(), records.end(), [&id](const auto& r) { return r.id == id; });
    m_retryingID.reset();
    render();
    // A record deleted while its retry ran took its failure with it.
    if (error && stillThere)
        showFailure(*error);
}

// Changes just the store. The rows follow when it signals recordsChanged and render() runs, and
// the same goes for deleteRecord().
void HistoryPanelView::undoAIEdit(const QUuid& id)
{
    m_services.history->undoAIEdit(id);
}

void HistoryPanelView::deleteRecord(const QUuid& id)
{
    m_services.history->remove(id);
}

void HistoryPanelView::extractAudio(const TranscriptionRecord& record)
{
    if (!record.audioFilename)
        return;
    // Only the record's own file of the recordings folder; a missing one is silently nothing.
    const std::optional<QString> source = m_services.history->audioPath(record);
    if (!source)
        return;
    const FileChooser::SaveRequest request{QStringLiteral("Extract audio"), exportFilename(record),
                                           QStringLiteral("Audio (*.caf)")};
    QPointer<HistoryPanelView> self(this);
    // The answer may come after the page is gone, hence the QPointer, and no destination means
    // there is nothing to write. The source path is captured by value, so the record is not needed
    // by then.
    m_services.fileChooser->chooseSaveLocation(this, request, [self, source = *source](std::optional<QString> destination) {
        if (!self || !destination)
            return;
        if (const std::optional<QString> failure = copyReplacing(source, *destination)) {
            logger.error(u"audio extraction failed: %1", {priv(*failure)});
            self->showFailure(*failure);
        }
    });
}

// Keeps one description, the latest. Two failures reported before the alert opens give a single
// alert with the second text.
void HistoryPanelView::showFailure(const QString& description)
{
    m_retryError = description;
    if (m_alertPending)
        return;
    // Shown from the event loop, not from inside the step that failed.
    m_alertPending = true;
    QMetaObject::invokeMethod(this, &HistoryPanelView::presentFailureAlert, Qt::QueuedConnection);
}

void HistoryPanelView::presentFailureAlert()
{
    m_alertPending = false;
    if (!m_retryError)
        return;
    const HubAlert alert{QStringLiteral("Retry failed"), *m_retryError, {QStringLiteral("OK")}, -1, 0};
    // The page can be destroyed while the alert is open, so it is checked again before its member
    // is cleared.
    QPointer<HistoryPanelView> self(this);
    m_services.alerts->present(this, alert);
    if (self)
        self->m_retryError.reset();
}

void HistoryPanelView::confirmClearAll()
{
    const HubAlert alert{QStringLiteral("Clear all transcripts?"),
                         QStringLiteral("This permanently deletes every saved transcript and recording. It cannot be undone."),
                         {QStringLiteral("Clear All"), QStringLiteral("Cancel")},
                         0,
                         1};
    // Choice 0 is the first button, "Clear All"; any other answer leaves the history alone. The
    // page is tested first because m_services belongs to it.
    QPointer<HistoryPanelView> self(this);
    const int choice = m_services.alerts->present(this, alert);
    if (self && choice == 0)
        m_services.history->clearAll();
}

// ---- TranscriptRow ----

TranscriptRow::TranscriptRow(HistoryPanelView& page, TranscriptionRecord record, bool retrying, QWidget* parent)
    : QWidget(parent), m_page(page), m_record(std::move(record))
{
    setObjectName(QStringLiteral("transcript-row"));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);

    auto* time = new QLabel(HistoryPanelView::timeText(m_record.createdAt));
    time->setTextFormat(Qt::PlainText);
    time->setObjectName(QStringLiteral("transcript-time"));
    styleHubLabel(time, 11, QFont::Normal, HubDesignTokens::ink3(), HubFontDesign::monospaced);
    // A fixed width lines up the texts of all rows, however wide each time is.
    time->setFixedWidth(78);
    row->addWidget(time, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(4);
    body->addWidget(stateLine(retrying));
    body->addWidget(hubPageLabel(m_record.appDisplayName, 10, QFont::Normal, HubDesignTokens::ink3(),
                                 QStringLiteral("transcript-app")));
    row->addLayout(body, 1);
    row->addSpacing(8);

    const QString label = QStringLiteral("Copy transcript");
    // Without copyable text there is no button and m_copy stays null, which setLook() allows for.
    // The button copies the trimmed text, while the row displays the final text as stored.
    if (const std::optional<QString> text = HistoryPanelView::copyableText(m_record)) {
        m_copy = new HubIconButton(QStringLiteral("doc.on.doc"), 12, HubDesignTokens::ink2(), QSize(28, 28));
        m_copy->setBackground(HubDesignTokens::borderLight(), 7);
        nameControl(m_copy, QStringLiteral("transcript-copy-button"), label);
        m_copy->setToolTip(label);
        connect(m_copy, &QAbstractButton::clicked, this, [this, text = *text] { m_page.copy(text, m_record.id); });
        row->addWidget(m_copy, 0, Qt::AlignTop);
    }
    // The visible button is for failed records that have audio to transcribe again. A successful
    // record with audio offers its retry in the menu instead.
    if (m_record.failureReason && m_record.audioFilename) {
        auto* retry = new HubTextButton(QStringLiteral("Retry"), HubTextButton::Look{QColor(Qt::transparent), HubDesignTokens::mint(),
                                                                                    12, QFont::Normal, 4, 6, 0});
        retry->setObjectName(QStringLiteral("transcript-retry-button"));
        // Decided once, at construction. It stays current because retry() and finishRetry() both
        // rebuild the rows when the answer changes.
        retry->setEnabled(!m_page.anyRetryRunning());
        connect(retry, &QAbstractButton::clicked, this, [this] { m_page.retry(m_record); });
        m_retry = retry;
        row->addWidget(retry, 0, Qt::AlignTop);
    }
    m_menuButton = new HubIconButton(QStringLiteral("ellipsis"), 13, HubDesignTokens::ink2(), QSize(28, 28));
    m_menuButton->setBackground(HubDesignTokens::borderLight(), 7);
    nameControl(m_menuButton, QStringLiteral("transcript-menu-button"), QStringLiteral("Transcript actions"));
    connect(m_menuButton, &QAbstractButton::clicked, this,
            [this] { menu()->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    row->addWidget(m_menuButton, 0, Qt::AlignTop);
    // Hides the buttons until the pointer arrives. It comes last because setLook() uses
    // m_menuButton without a null check.
    setLook(false, false);
}

// Picks one of three looks, and the order matters: a record being retried may still carry its old
// failure reason, and the spinner must win over it.
QWidget* TranscriptRow::stateLine(bool retrying) const
{
    if (retrying) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("transcript-retrying"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new HubSpinner);
        layout->addWidget(hubPageLabel(QStringLiteral("Retrying transcript…"), 13, QFont::Normal, HubDesignTokens::ink3()));
        layout->addStretch(1);
        return line;
    }
    if (m_record.failureReason) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("transcript-failure"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new HubSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, QColor(0xFF, 0x95, 0x00), false, 14));
        layout->addWidget(new WrappedText(*m_record.failureReason + QStringLiteral(" — audio saved, retry to transcribe"), 13,
                                          HubDesignTokens::ink2(), QStringLiteral("transcript-failure-text")),
                          1);
        return line;
    }
    auto* text = new WrappedText(m_record.finalText, 13, HubDesignTokens::ink(), QStringLiteral("transcript-text"));
    // Lets the reader select part of a transcript with the mouse; the failure line is left without
    // this.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return text;
}

QMenu* TranscriptRow::menu()
{
    if (!m_menu)
        buildMenu();
    return m_menu;
}

// Offers only what the record supports, so entries differ between rows. The menu is kept for the
// row's lifetime, and a changed record or retry state reaches it through the new row that render()
// creates.
void TranscriptRow::buildMenu()
{
    const bool anyRetryRunning = m_page.anyRetryRunning();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("transcript-menu"));
    // Returns the action so that the retry entry below can be disabled after it is added.
    const auto add = [this](const QString& symbol, const QString& text, const QString& name, const QColor& colour,
                            std::function<void()> action) {
        QAction* item = m_menu->addAction(hubSymbolIcon(symbol, colour), text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, std::move(action));
        return item;
    };
    const QUuid id = m_record.id;
    if (const std::optional<QString> text = HistoryPanelView::copyableText(m_record))
        add(QStringLiteral("doc.on.doc"), QStringLiteral("Copy transcript"), QStringLiteral("transcript-copy"),
            HubDesignTokens::ink2(), [this, text = *text, id] { m_page.copy(text, id); });
    if (m_record.hasAIEdits())
        add(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo AI edit"), QStringLiteral("transcript-undo-ai-edit"),
            HubDesignTokens::ink2(), [this, id] { m_page.undoAIEdit(id); });
    // Unlike the Retry button, this does not ask for a failure: any record with audio can be
    // transcribed again.
    if (m_record.audioFilename)
        add(QStringLiteral("arrow.clockwise"), QStringLiteral("Retry transcript"), QStringLiteral("transcript-retry"),
            HubDesignTokens::ink2(), [this] { m_page.retry(m_record); })
            ->setEnabled(!anyRetryRunning);
    add(QStringLiteral("trash"), QStringLiteral("Delete transcript"), QStringLiteral("transcript-delete"), HubDesignTokens::rose(),
        [this, id] { m_page.deleteRecord(id); });
    if (m_record.audioFilename)
        add(QStringLiteral("waveform"), QStringLiteral("Extract audio"), QStringLiteral("transcript-extract-audio"),
            HubDesignTokens::ink2(), [this] { m_page.extractAudio(m_record); });
}

// Called by the page through applyRowStates(), and once by the constructor with both marks off.
void TranscriptRow::setLook(bool hovered, bool copied)
{
    m_hovered = hovered;
    if (m_copy) {
        m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                          copied ? HubDesignTokens::mint() : HubDesignTokens::ink2());
        // The copy button stays visible while copied, so the check mark can still be seen after
        // the pointer has left the row. The menu button follows the pointer alone.
        m_copy->setRevealed(hovered || copied);
    }
    m_menuButton->setRevealed(hovered);
    // paintEvent() reads m_hovered, so the background needs a repaint to follow it.
    update();
}

// The row does not mark itself. It reports to the page, which answers with setLook() on the built
// rows, so two rows cannot stay highlighted together.
void TranscriptRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_page.pointerMoved(m_record.id, true);
}

void TranscriptRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_page.pointerMoved(m_record.id, false);
}

// A right click opens the same menu as the button, but at the pointer.
void TranscriptRow::contextMenuEvent(QContextMenuEvent* event)
{
    menu()->popup(event->globalPos());
}

// Draws the hover background beneath the labels and buttons, which are child widgets painted after
// their parent.
void TranscriptRow::paintEvent(QPaintEvent*)
{
    if (!m_hovered)
        return;
    QPainter p(this);
    QColor fill = HubDesignTokens::borderLight();
    // Halves whatever opacity the token has: 1.0 becomes 0.5, and 0.8 becomes 0.4.
    fill.setAlphaF(fill.alphaF() * 0.5);
    p.fillRect(rect(), fill);
}
