/*
 * Moves a dictation watch forward by one field reading per call. observe() first anchors the watch
 * by finding the inserted text, then compares later readings with the baseline, keeps a difference
 * as a pending edit and hands it to settle() once it has come to rest. settle() collects the fixes
 * and makes the edited text the new baseline, so the next edit is compared with that and the same
 * fix is not found again.
 */
#include "dictation/dictationeditwatch.h"

namespace Detector = DictationCorrectionDetector;

QString DictationEditWatch::phase() const
{
    if (!baseline)
        return QStringLiteral("unanchored");
    return editedText ? QStringLiteral("editing") : QStringLiteral("anchored");
}

void DictationEditWatch::clearPendingEdit()
{
    editedText.reset();
    editedSince.reset();
    editedReads = 0;
}

DictationEditWatch::Step DictationEditWatch::observe(const QString& fullText, qint64 caret, const QDateTime& now)
{
    const qint64 elapsedMs = startedAt.msecsTo(now);
    // Without a pending edit the watch ends after 120 s, with one after 240 s: at 150 s an edited
    // field is still followed.
    if (elapsedMs > pendingEditLimitSeconds * 1000 && (elapsedMs > hardLimitSeconds * 1000 || !editedText))
        return Step::finished();

    if (isAnchored()) {
        if (fullText == *baseline) {
            clearPendingEdit();
            return Step::waiting();
        }
        if (fullText.trimmed().isEmpty()) {
            // An emptied field ends the watch; its last edit still counts if at least two readings
            // in a row showed it.
            if (editedText && editedReads > 1)
                return Step::finished(settle(*editedText));
            return Step::finished();
        }
        if (!Detector::rebase(*dictatedRange, *baseline, fullText))
            return Step::finished();
        if (!editedText || fullText != *editedText) {
            editedText = fullText;
            editedSince = now;
            editedReads = 1;
            return Step::waiting();
        }
        ++editedReads;
        const auto span = Detector::changedSpan(*baseline, fullText, true);
        // Both edges count as inside: for a span at 10 of length 4, a caret from 10 to 14 is still
        // in the changed words.
        const bool caretOutside = !span || caret < span->currentRange.location
            || caret > span->currentRange.location + span->currentRange.length;
        const bool heldLongEnough = editedSince && editedSince->msecsTo(now) >= settleSeconds * 1000;
        if (!caretOutside && !heldLongEnough)
            return Step::waiting();
        auto found = settle(fullText);
        if (dictatedRangeLost)
            return Step::finished(std::move(found));
        return Step::settled(std::move(found));
    }

    const QString wanted = insertedText.trimmed();
    if (wanted.isEmpty())
        return Step::waiting();
    const qsizetype before = std::min<qsizetype>(fullText.size(), std::max<qint64>(caret, 0));
    // The last match that ends at or before the caret wins; the whole field is searched when there
    // is none.
    qsizetype at = before > 0 ? QStringView(fullText).left(before).lastIndexOf(wanted, -1, Qt::CaseInsensitive) : -1;
    if (at < 0)
        at = fullText.lastIndexOf(wanted, -1, Qt::CaseInsensitive);
    if (at < 0)
        return Step::waiting();
    baseline = fullText;
    dictatedRange = TextRange{at, wanted.size()};
    return Step::waiting();
}

QList<Detector::Correction> DictationEditWatch::settle(const QString& current)
{
    if (!baseline || !dictatedRange)
        return {};
    // Needs the old baseline and range, so it runs before they move.
    auto found = Detector::corrections(*baseline, *dictatedRange, current, isDistinctive);
    if (const auto moved = Detector::rebase(*dictatedRange, *baseline, current)) {
        baseline = current;
        dictatedRange = moved;
    } else {
        dictatedRangeLost = true;
    }
    clearPendingEdit();
    return found;
}

QList<Detector::Correction> DictationEditWatch::pendingEditCorrections() const
{
    if (!isAnchored() || !editedText || editedReads < 2)
        return {};
    return Detector::corrections(*baseline, *dictatedRange, *editedText, isDistinctive);
}
