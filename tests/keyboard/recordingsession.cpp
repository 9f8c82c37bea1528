/*
 * Implements the recorder's chip calls and its word formatting. A chip call is logged first and
 * then runs afterChipCall if one is set, so a callback that rebuilds the views already finds the
 * call in the log.
 */
#include "recordingsession.h"

#include "support/testplatform.h"

RecordingSession::RecordingSession() : prefs(std::make_unique<UserPreferences>(testplatform::defaults())) {}

RecordingSession::~RecordingSession() = default;

QString RecordingSession::formattedSuggestion(const QString& word) const
{
    if (!capitalizeWords || word.isEmpty())
        return word;
    // Raises the first character and keeps the rest as it was: "help" becomes "Help".
    return word.left(1).toUpper() + word.mid(1);
}

void RecordingSession::acceptWord(const QString& word, bool isCorrection)
{
    calls << QStringLiteral("acceptWord:%1:%2").arg(word).arg(isCorrection ? 1 : 0);
    if (afterChipCall)
        afterChipCall();
}

void RecordingSession::acceptInsert(const TextInsert& insert)
{
    calls << QStringLiteral("acceptInsert:") + insert.trigger;
    if (afterChipCall)
        afterChipCall();
}

void RecordingSession::blockSuggestion(const QString& word)
{
    calls << QStringLiteral("block:") + word;
    if (afterChipCall)
        afterChipCall();
}
