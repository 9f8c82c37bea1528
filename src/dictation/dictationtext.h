#pragma once

#include "ai/dictationformatter.h"
#include "prediction/typingcontext.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The text steps between a finished transcript and the field: the local formatting pipeline,
// the language test of the English-only rules, and the text that goes in at a pinned caret or
// through a paste.
namespace DictationText {

// What the formatting pipeline takes from the settings and the stores.
struct FormatSteps
{
    // The dictation language gets the English-only rules (filler words, the pronoun "I").
    bool english = true;
    // The polish is on (intensity not none): filler words are removed.
    bool removeFillers = true;
    // The user's dictation replacement rules, then the text-expansion inserts.
    std::function<QString(const QString&)> applyReplacementRules;
    std::function<QString(const QString&)> applyInserts;
    // Whether a word is an ordinary lower-case word (the leading-case step); default: the spell checker.
    DictationFormatter::WordPredicate isCommonLowercase;
};

// Empty and whitespace-only code, "en" and "en-…" in any case count as English.
[[nodiscard]] bool isEnglishOrAutoLanguageCode(const QString& code);

// The transcript ready to insert; none when nothing is left (empty, or only filler words).
[[nodiscard]] std::optional<QString> format(const QString& text, bool capitalize, const QString& precedingText,
                                            const FormatSteps& steps);

// The pinned context with its selection clamped to the text, and the text that replaces the
// selection: the trimmed transcript, with one space before it at a caret that follows neither
// white space nor the start of the text.
[[nodiscard]] std::pair<TypingContext, QString> replaceContext(const TypingContext& pinnedContext,
                                                               const QString& transcript);

// The text a paste puts in: at a pin with text, as replaceContext says; else after the mirror
// of the text before the caret, with one space unless that ends in white space or a line break.
[[nodiscard]] QString pasteText(const QString& text, const std::optional<TypingContext>& pinContext,
                                const QString& mirror);

// The text before the pin's selection start (UTF-16 units, clamped to the text).
[[nodiscard]] QString textBeforeSelection(const TypingContext& context);

// Words split at white space.
[[nodiscard]] qsizetype wordCount(const QString& text);

} // namespace DictationText
