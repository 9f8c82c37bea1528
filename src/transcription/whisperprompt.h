#pragma once

#include <QString>
#include <QStringList>

// The "prompt" of a Whisper upload: one English sentence naming the user's vocabulary, at most
// 600 user-perceived characters; earlier terms win when it must be shortened.
namespace WhisperPrompt {

inline constexpr int maxCharacters = 600;

[[nodiscard]] QString build(const QStringList& keyterms);

} // namespace WhisperPrompt
