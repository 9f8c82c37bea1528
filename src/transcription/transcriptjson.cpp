/*
 * Pulls the transcript out of a JSON answer, tolerating unexpected shapes but not invalid JSON.
 */
#include "transcription/transcriptjson.h"

#include "transcription/transcriptionerrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString extractTranscriptText(const QByteArray& body, QStringView listKey, QStringView separator)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw MalformedResponseError(QStringLiteral("The answer is not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    // A string here wins even when it is empty; the list is then not consulted.
    if (const QJsonValue text = object.value(u"text"); text.isString())
        return text.toString();
    const QJsonValue list = object.value(listKey);
    if (!list.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue& entry : list.toArray()) {
        // toObject() gives an empty object for an entry of another type, so such entries are
        // skipped, as are those without a string "text".
        if (const QJsonValue text = entry.toObject().value(u"text"); text.isString())
            texts.append(text.toString());
    }
    return texts.join(separator);
}
