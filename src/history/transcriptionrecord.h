#pragma once

#include "settings/rawenum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The speech-to-text engine that produced a record's text.
enum class TranscriptionSource { appleSpeech, elevenLabs, groq, deepInfra, assemblyAI, cloudflare };

template <>
struct RawEnumCases<TranscriptionSource>
{
    static constexpr std::array cases{
        std::pair{TranscriptionSource::appleSpeech, u"appleSpeech"},
        std::pair{TranscriptionSource::elevenLabs, u"elevenLabs"},
        std::pair{TranscriptionSource::groq, u"groq"},
        std::pair{TranscriptionSource::deepInfra, u"deepInfra"},
        std::pair{TranscriptionSource::assemblyAI, u"assemblyAI"},
        std::pair{TranscriptionSource::cloudflare, u"cloudflare"},
    };
};

// One dictation of the history.
struct TranscriptionRecord
{
    QUuid id;
    QDateTime createdAt;
    QString finalText;            // as inserted; empty for a failure record
    QString rawText;              // before the AI polish; empty for a failure record
    QString appDisplayName;
    double durationSeconds = 0;
    std::optional<QString> audioFilename; // a file name in "transcription-audio", never a path
    std::optional<TranscriptionSource> source;
    std::optional<QString> failureReason;

    // The polish changed the words, not only the white space around them.
    [[nodiscard]] bool hasAIEdits() const;

    friend bool operator==(const TranscriptionRecord&, const TranscriptionRecord&) = default;

    // "transcriptions.json": a compact array, newest first; absent optionals leave their key out.
    [[nodiscard]] static QByteArray encodeList(const QList<TranscriptionRecord>& records);
    // Decodes the whole file or nothing: one invalid record makes it unreadable. An unknown
    // "source" is dropped, not fatal.
    [[nodiscard]] static std::optional<QList<TranscriptionRecord>> decodeList(const QByteArray& json);

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<TranscriptionRecord> fromJson(const QJsonObject& object);
};

// Trims Unicode white space and line breaks from both ends.
[[nodiscard]] QString trimmedText(const QString& text);
// The 36-character hyphenated upper-case form used in the files.
[[nodiscard]] QString uuidText(const QUuid& id);
// Parses exactly that form (hex digits in either case); none for anything else.
[[nodiscard]] std::optional<QUuid> uuidFromText(const QString& text);
