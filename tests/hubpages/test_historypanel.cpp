/*
 * Drives the transcript history page through its rows, menus and public methods, and checks the
 * result in the page, the history store, the pasteboard, the alerts and the files on disk. Most
 * tests put records into the store, build the page over it and look rows up by record id. After a
 * change to the store they let queued events run before reading the page again. Time comes from
 * the fixture's fake clock, while retries and file loading finish through the real event loop, so
 * those tests wait for a condition instead of advancing the clock.
 */
#include "history/dictationaudioarchive.h"
#include "hub/pages/historypanelview.h"
#include "hub/pages/pagewidgets.h"
#include "pagefixture.h"
#include "transcription/transcriptionretryservice.h"

#include <QAction>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A retry service whose runs end when the test says so.
struct FakeRetryService
{
    // The ids in the order in which runs started, which shows whether the page refused a request.
    QList<QUuid> requests;
    // Belongs to the latest run: each start replaces it, so finish() ends only that one.
    std::shared_ptr<QPromise<void>> pending;
    // Stays set until the test changes it, so later runs fail in the same way.
    std::optional<TranscriptionRetryError> error;

    HubContentServices::RetryTranscript function()
    {
        // The closure keeps a pointer to this object, so the fake has to outlive its use by the
        // page. Tests declare it before the page, which is then destroyed first.
        return [this](QUuid id, const UserPreferences&) -> QCoro::Task<> {
            requests.append(id);
            pending = std::make_shared<QPromise<void>>();
            pending->start();
            // Copied before the wait, so the outcome of a run is settled when it starts.
            const std::optional<TranscriptionRetryError> failure = error;
            co_await pending->future();
            if (failure)
                throw *failure;
        };
    }

    // Ends the run and waits until the page has taken the outcome.
    void finish(const HistoryPanelView& page)
    {
        pending->finish();
        // Ending the promise only schedules the rest of the coroutine. The event loop has to run
        // until the page clears its retrying id, and once more for updates queued by that.
        ASSERT_TRUE(QTest::qWaitFor([&page] { return !page.retryingID(); }));
        QCoreApplication::processEvents();
    }
};

class HistoryPanelTest : public HubPageTest
{
protected:
    // Builds a record without storing it. When no raw text is given it equals the final text, so
    // the record counts as having no AI edit to undo.
    TranscriptionRecord record(const QString& finalText, QDateTime createdAt, const QString& rawText = {})
    {
        TranscriptionRecord r;
        r.id = QUuid::createUuid();
        r.createdAt = createdAt;
        r.finalText = finalText;
        r.rawText = rawText.isEmpty() ? finalText : rawText;
        r.appDisplayName = QStringLiteral("Notes");
        return r;
    }

    // Writes the file under the name derived from the record's id, because the page looks for the
    // recording on disk and not only at the stored name.
    TranscriptionRecord withAudio(TranscriptionRecord r, const QByteArray& bytes = "caf bytes")
    {
        r.audioFilename = DictationAudioArchive::fileName(r.id);
        testplatform::writeFile(DictationAudioArchive::audioDirectory() + u'/' + *r.audioFilename, bytes);
        return r;
    }

    // Returns null when the menu lacks the action, which is how tests check that an action is not
    // offered. The row itself must exist.
    static QAction* action(TranscriptRow* row, const QString& name) { return row->menu()->findChild<QAction*>(name); }

    // Lets the page take in a change to the store before the test reads its widgets.
    static void settle() { QCoreApplication::processEvents(); }

    QDateTime now() const { return testplatform::clock().now(); }
};

TEST_F(HistoryPanelTest, GroupsDaysNewestFirstAndShowsTheEmptyStateWithoutHistory)
{
    HistoryPanelView page(*session, services, QStringLiteral("streak"));
    EXPECT_NE(child(page, QStringLiteral("transcripts-empty")), nullptr);
    // Asks for the hidden flag because the page is never shown here, and isVisible() would be
    // false in either case.
    EXPECT_TRUE(child(page, QStringLiteral("transcripts-menu"))->isHidden());
    EXPECT_NE(child(page, QStringLiteral("transcripts-promo")), nullptr);

    // 9:05 in New York is stored as 14:05 UTC, so the time text and export name below also check
    // the conversion back to local time.
    const TranscriptionRecord early = record(QStringLiteral("first"), localTime(QDate(2026, 12, 15), QTime(9, 5)));
    history->setRecords({record(QStringLiteral("second"), now()), early,
                         record(QStringLiteral("old"), localTime(QDate(2026, 12, 13), QTime(18, 0)))});
    settle();
    EXPECT_EQ(child(page, QStringLiteral("transcripts-empty")), nullptr);
    EXPECT_FALSE(child(page, QStringLiteral("transcripts-menu"))->isHidden());
    EXPECT_EQ(labelTexts(page, QStringLiteral("transcripts-section-title")),
              (QStringList{QStringLiteral("TODAY"), QStringLiteral("DECEMBER 13, 2026")}));
    QList<int> dividers;
    for (auto* card : page.findChildren<HubRowsCard*>(QStringLiteral("transcripts-day-card")))
        dividers << card->dividerCount();
    // Dividers stand between rows: today's two records need one, the single older record none.
    EXPECT_EQ(dividers, (QList<int>{1, 0}));
    EXPECT_EQ(labelTexts(page, QStringLiteral("transcript-time")).first(), QStringLiteral("10:36 AM"));
    EXPECT_EQ(HistoryPanelView::timeText(early.createdAt), QStringLiteral("09:05 AM"));
    EXPECT_EQ(HistoryPanelView::exportFilename(early), QStringLiteral("murnavel-dictation-2026-12-15_0905.caf"));
}

TEST_F(HistoryPanelTest, CopyPutsTheTrimmedTextOnThePasteboardAndTheMarkMovesToTheLastCopiedRow)
{
    // The final and raw texts differ, so the pasteboard check also shows which of the two is
    // copied.
    const TranscriptionRecord a = record(QStringLiteral("  Alpha text\n"), now(), QStringLiteral("alpha raw"));
    const TranscriptionRecord b = record(QStringLiteral("Beta"), now().addSecs(-60));
    history->setRecords({a, b});
    HistoryPanelView page(*session, services);

    page.row(a.id)->copyButton()->click();
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("Alpha text"));
    EXPECT_EQ(page.row(a.id)->copyButton()->symbol(), QStringLiteral("checkmark"));
    EXPECT_TRUE(page.row(a.id)->copyButton()->isRevealed()) << "the mark shows without hover";

    // Each mark lasts 1500 ms. A is copied at 0 and B at 1000, so A's timer ends at 1500 and must
    // leave B's mark alone, and B's ends at 2500.
    testplatform::clock().advance(std::chrono::milliseconds(1000));
    action(page.row(b.id), QStringLiteral("transcript-copy"))->trigger();
    EXPECT_EQ(page.copiedID(), b.id);
    EXPECT_EQ(page.row(a.id)->copyButton()->symbol(), QStringLiteral("doc.on.doc"));
    testplatform::clock().advance(std::chrono::milliseconds(500)); // A's timer ends
    EXPECT_EQ(page.copiedID(), b.id);
    testplatform::clock().advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(page.copiedID(), std::nullopt);
    EXPECT_FALSE(page.row(b.id)->copyButton()->isRevealed());
}

TEST_F(HistoryPanelTest, HoverFollowsEnterAndLeaveInTheirOrder)
{
    const TranscriptionRecord a = record(QStringLiteral("A"), now());
    const TranscriptionRecord b = record(QStringLiteral("B"), now().addSecs(-60));
    history->setRecords({a, b});
    HistoryPanelView page(*session, services);
    page.pointerMoved(a.id, true);
    page.pointerMoved(b.id, true);
    // A leave clears the hover only if it names the row that is hovered now. Enter and leave of
    // neighbouring rows can arrive in either order.
    page.pointerMoved(a.id, false); // A's late leave does not clear B
    EXPECT_EQ(page.hoveredID(), b.id);
    EXPECT_TRUE(page.row(b.id)->menuButton()->isRevealed());
    EXPECT_FALSE(page.row(a.id)->menuButton()->isRevealed());
    page.pointerMoved(b.id, false);
    EXPECT_EQ(page.hoveredID(), std::nullopt);
}

TEST_F(HistoryPanelTest, RowsOfferOnlyTheActionsTheirRecordAllows)
{
    // The three records cover a failure with a recording, a failure without one, and a success
    // with only whitespace. Retry needs the recording, and copy needs text that is not blank.
    TranscriptionRecord failedWithAudio = withAudio(record({}, now()));
    failedWithAudio.failureReason = QStringLiteral("No connection");
    TranscriptionRecord failedWithoutAudio = record({}, now().addSecs(-10));
    failedWithoutAudio.failureReason = QStringLiteral("No connection");
    const TranscriptionRecord blank = record(QStringLiteral(" \n "), now().addSecs(-20));
    history->setRecords({failedWithAudio, failedWithoutAudio, blank});
    HistoryPanelView page(*session, services);

    TranscriptRow* row = page.row(failedWithAudio.id);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("transcript-failure-text"))->text(),
              QStringLiteral("No connection — audio saved, retry to transcribe"));
    EXPECT_NE(row->retryButton(), nullptr);
    EXPECT_EQ(row->copyButton(), nullptr);
    EXPECT_EQ(action(row, QStringLiteral("transcript-copy")), nullptr);
    EXPECT_NE(action(row, QStringLiteral("transcript-extract-audio")), nullptr);
    EXPECT_EQ(page.row(failedWithoutAudio.id)->retryButton(), nullptr);
    EXPECT_EQ(action(page.row(failedWithoutAudio.id), QStringLiteral("transcript-retry")), nullptr);
    EXPECT_EQ(page.row(blank.id)->copyButton(), nullptr);
    EXPECT_EQ(action(page.row(blank.id), QStringLiteral("transcript-copy")), nullptr);
}

TEST_F(HistoryPanelTest, RetriesOneRecordAtATimeAndReportsTheServiceError)
{
    TranscriptionRecord a = withAudio(record({}, now()));
    a.failureReason = QStringLiteral("Timed out");
    TranscriptionRecord b = withAudio(record({}, now().addSecs(-60)));
    b.failureReason = QStringLiteral("Timed out");
    history->setRecords({a, b});
    FakeRetryService retry;
    retry.error = TranscriptionRetryError(TranscriptionRetryError::Kind::emptyTranscript);
    services.retryTranscript = retry.function();
    HistoryPanelView page(*session, services);

    page.row(a.id)->retryButton()->click();
    EXPECT_EQ(page.retryingID(), a.id);
    EXPECT_NE(page.row(a.id)->findChild<QWidget*>(QStringLiteral("transcript-retrying")), nullptr);
    // Other rows keep their retry controls but disabled, so the user can see that the action
    // exists and is waiting.
    EXPECT_FALSE(page.row(b.id)->retryButton()->isEnabled());
    EXPECT_FALSE(action(page.row(b.id), QStringLiteral("transcript-retry"))->isEnabled());
    page.retry(b); // refused while A runs
    EXPECT_EQ(retry.requests, QList<QUuid>{a.id});

    retry.finish(page);
    EXPECT_EQ(page.retryingID(), std::nullopt);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().title, QStringLiteral("Retry failed"));
    EXPECT_EQ(alerts->shown().first().message, QStringLiteral("Transcription returned no text."));
    EXPECT_TRUE(page.row(b.id)->retryButton()->isEnabled());

    // A record deleted while its retry runs takes the failure with it.
    page.retry(b);
    // B's run is still open here and will fail like A's, since the fake's error is still set.
    action(page.row(b.id), QStringLiteral("transcript-delete"))->trigger();
    settle();
    EXPECT_EQ(page.row(b.id), nullptr);
    // The run must still be ended after the deletion, because the page holds its retrying id until
    // then.
    retry.finish(page);
    EXPECT_EQ(page.retryingID(), std::nullopt);
    // Still the one alert from A: B's failure has no record left to report on.
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(history->records().size(), 1);
}

TEST_F(HistoryPanelTest, UndoAIEditShowsTheRawTextAndDeleteRemovesTheRow)
{
    // Undo is offered because the final text differs from the raw one. Once undone the two are
    // equal, so the action disappears.
    const TranscriptionRecord polished = record(QStringLiteral("Hello, world!"), now(), QStringLiteral("hello world"));
    history->setRecords({polished});
    HistoryPanelView page(*session, services);
    action(page.row(polished.id), QStringLiteral("transcript-undo-ai-edit"))->trigger();
    settle();
    EXPECT_EQ(page.row(polished.id)->findChild<QLabel*>(QStringLiteral("transcript-text"))->text(), QStringLiteral("hello world"));
    EXPECT_EQ(action(page.row(polished.id), QStringLiteral("transcript-undo-ai-edit")), nullptr);

    action(page.row(polished.id), QStringLiteral("transcript-delete"))->trigger();
    settle();
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_NE(child(page, QStringLiteral("transcripts-empty")), nullptr);
}

TEST_F(HistoryPanelTest, ExtractAudioReplacesTheChosenFileWithTheRecordsOwnRecording)
{
    QTemporaryDir out;
    const QString destination = out.filePath(QStringLiteral("kept.caf"));
    testplatform::writeFile(destination, "older file");
    const TranscriptionRecord r = withAudio(record(QStringLiteral("Said"), now()), "the recording");
    TranscriptionRecord outside = record(QStringLiteral("Odd"), now().addSecs(-5));
    // The name climbs out of the recordings folder. A stored name is data from the history file,
    // so it must not decide freely which file gets copied.
    outside.audioFilename = QStringLiteral("../secret.caf");
    testplatform::writeFile(testplatform::dataPath() + QStringLiteral("/secret.caf"), "not a recording");
    history->setRecords({r, outside});
    chooser->answer = destination;
    HistoryPanelView page(*session, services);

    action(page.row(r.id), QStringLiteral("transcript-extract-audio"))->trigger();
    ASSERT_EQ(chooser->requests.size(), 1);
    EXPECT_EQ(chooser->requests.first().title, QStringLiteral("Extract audio"));
    EXPECT_EQ(chooser->requests.first().proposedName, QStringLiteral("murnavel-dictation-2026-12-15_1036.caf"));
    QFile copied(destination);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("the recording"));

    // A stored name that leaves the recordings folder extracts nothing.
    page.extractAudio(outside);
    EXPECT_EQ(chooser->requests.size(), 1);
    // A recording gone before the answer fails with its reason and leaves the chosen file alone.
    testplatform::writeFile(destination, "user's file");
    // Removes the recording between the question and the answer. The path is looked up at that
    // moment, while the file still exists, so the dereference is valid.
    chooser->beforeAnswer = [&] { QFile::remove(*history->audioPath(r)); };
    page.extractAudio(r);
    settle();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().title, QStringLiteral("Retry failed"));
    EXPECT_TRUE(alerts->shown().first().message.startsWith(QStringLiteral("The recording could not be read")));
    // The file is still open from the first read, and QFile refuses to open twice. Reopening also
    // reads the present content from the start.
    copied.close();
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("user's file"));
    // The folder may hold only the chosen file, so a failed copy has to clean up whatever it wrote
    // beside it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.caf")}) << "no temporary left over";
    // Without the file, nothing is asked at all.
    page.extractAudio(r);
    EXPECT_EQ(chooser->requests.size(), 2);
}

TEST_F(HistoryPanelTest, ClearAllAsksFirstAndThenEmptiesTheHistoryAndItsFolder)
{
    const TranscriptionRecord r = withAudio(record(QStringLiteral("Said"), now()));
    // No record refers to this file, so deleting recordings record by record would leave it
    // behind.
    const QString stray = DictationAudioArchive::audioDirectory() + QStringLiteral("/partial.tmp");
    testplatform::writeFile(stray, "left behind");
    history->setRecords({r});
    HistoryPanelView page(*session, services);
    auto* clear = page.findChild<QAction*>(QStringLiteral("transcripts-clear-all"));

    // The answer is the index of the button, 0 for Clear All and 1 for Cancel, and must be queued
    // before the action asks.
    alerts->queueAnswer(1); // Cancel
    clear->trigger();
    EXPECT_EQ(history->records().size(), 1);
    EXPECT_TRUE(history->audioPath(r).has_value());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().title, QStringLiteral("Clear all transcripts?"));
    EXPECT_EQ(alerts->shown().first().buttons, (QStringList{QStringLiteral("Clear All"), QStringLiteral("Cancel")}));

    alerts->queueAnswer(0);
    clear->trigger();
    settle();
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_TRUE(QDir(DictationAudioArchive::audioDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_NE(child(page, QStringLiteral("transcripts-empty")), nullptr);
    EXPECT_TRUE(child(page, QStringLiteral("transcripts-menu"))->isHidden());
}

// A full history opens with one batch of rows; the rest are built as the scroll area reaches
// them, in the history's order.
TEST_F(HistoryPanelTest, AFullHistoryBuildsRowsAsTheyScrollIntoView)
{
    QList<TranscriptionRecord> records;
    // Fills the store to its cap with records half an hour apart, which spreads them over many day
    // cards.
    for (int i = 0; i < TranscriptionHistoryStore::maxRecords; ++i)
        records.append(record(QStringLiteral("Transcript %1 with a few words in it").arg(i), now().addSecs(-1800 * i)));
    history->setRecords(records);
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(900, 800);
    // The scroll area takes ownership of the page in setWidget(), so it is not deleted here.
    auto* page = new HistoryPanelView(*session, services);
    area.setWidget(page);

    EXPECT_EQ(page->rows().size(), HistoryPanelView::rowBatch);
    // Bounds the widgets per row as well as the number of rows, since the cost of opening the page
    // depends on both.
    EXPECT_LT(page->findChildren<QWidget*>().size(), 12 * HistoryPanelView::rowBatch);
    EXPECT_EQ(page->row(records.last().id), nullptr);

    area.show();
    QScrollBar* bar = area.verticalScrollBar();
    // The scroll range stays 0 until the page has been laid out, and scrolling before that would
    // do nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }));
    settle();
    const qsizetype shown = page->rows().size();
    EXPECT_LT(shown, 4 * HistoryPanelView::rowBatch) << "a screen and a batch, not the whole history";

    // Batch after batch until the last row: generous bounds, as an instrumented build is slow.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() > shown; }, 60'000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Each new batch makes the page taller, so the old maximum is no longer the end. The bar
        // is moved again on every poll to keep asking for more rows.
        bar->setValue(bar->maximum());
        return !page->hasUnbuiltRows();
    }, 120'000));
    QList<QUuid> order;
    for (TranscriptRow* row : page->rows())
        order.append(row->record().id);
    QList<QUuid> expected;
    for (const TranscriptionRecord& r : records)
        expected.append(r.id);
    // Comparing the ids catches a batch that was skipped, repeated or added in the wrong place.
    EXPECT_EQ(order, expected);
}

// A history file past the store's cap loads off the main thread: the page shows no empty state
// meanwhile, and its first rows when the records arrive.
TEST_F(HistoryPanelTest, AHugeHistoryFileFillsThePageWhenItHasLoaded)
{
    QList<TranscriptionRecord> file;
    for (int i = 0; i < 10'000; ++i)
        file.append(record(QStringLiteral("Transcript %1").arg(i), now().addSecs(-60 * i)));
    testplatform::writeFile(testplatform::dataPath() + u'/' + TranscriptionHistoryStore::fileName.toString(),
                            TranscriptionRecord::encodeList(file));
    // Created after the file is written, because loading begins with the store's construction. It
    // stands before the page so that it outlives it.
    TranscriptionHistoryStore loading;
    services.history = &loading;
    HistoryPanelView page(*session, services);
    // If the file had already loaded, the check for a missing empty state would prove nothing.
    ASSERT_TRUE(loading.isLoading());
    EXPECT_EQ(child(page, QStringLiteral("transcripts-empty")), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&loading] { return !loading.isLoading(); }));
    // Read without settling first: the rows must be there as soon as the wait sees that loading
    // has ended.
    ASSERT_EQ(page.rows().size(), HistoryPanelView::rowBatch);
    EXPECT_EQ(page.rows().first()->record().id, file.first().id);
}

} // namespace
