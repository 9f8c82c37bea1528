/*
 * Turns the fixture's recording into the converted WAV bytes, leaving no temporary file.
 */
#include "transcriptionfixture.h"

#include "audio/audiotranscode.h"

#include <QFile>

QByteArray TranscriptionTest::convertedRecording() const
{
    const AudioTranscode::Outcome converted = AudioTranscode::toWAVInt16(recording, true);
    EXPECT_TRUE(converted.ok());
    QFile file(converted.path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Closed first, since some platforms refuse to remove an open file.
    file.close();
    QFile::remove(converted.path);
    return bytes;
}
