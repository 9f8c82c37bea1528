/*
 * Turns a recording into the bytes of one upload: prepare settles the file, its name and its MIME
 * type, and take reads it. Taking a converted file also deletes it, so take is meant to be called
 * once per prepare.
 */
#include "transcription/preparedupload.h"

#include "audio/audiotranscode.h"
#include "transcription/transcriptionerrors.h"

#include <QFile>
#include <QFileInfo>

PreparedUpload PreparedUpload::prepare(const QString& recording, bool downsampleToMono16k)
{
    const AudioTranscode::Outcome converted = AudioTranscode::toWAVInt16(recording, downsampleToMono16k);
    if (converted.ok())
        return {converted.path, QStringLiteral("dictation.wav"), QStringLiteral("audio/wav"), true};
    QString extension = QFileInfo(recording).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("caf");
    return {recording, QStringLiteral("dictation.") + extension, QStringLiteral("application/octet-stream"), false};
}

QByteArray PreparedUpload::take() const
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    bool complete = false;
    if (opened) {
        bytes = file.readAll();
        // readAll may return only the part it got before an error, so the file's error state
        // decides whether the bytes are whole.
        complete = file.error() == QFileDevice::NoError;
        file.close();
    }
    if (isTemporary)
        QFile::remove(path);   // a failed deletion is ignored
    if (!complete)
        throw RecordingReadError(QStringLiteral("The recording could not be read."));
    return bytes;
}
