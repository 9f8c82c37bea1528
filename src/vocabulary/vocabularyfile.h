#pragma once

#include "vocabulary/vocabularytypes.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Everything "vocabulary.json" holds.
struct VocabularyContents
{
    QList<SavedWord> typingWords;
    QList<SavedWord> dictationWords;
    QList<ReplacementRule> dictationReplacementRules;
    QList<ReplacementRule> typingReplacementRules;
    bool didMigrateKeyterms = false;

    friend bool operator==(const VocabularyContents&, const VocabularyContents&) = default;
};

// The layouts of "vocabulary.json". The current one (version 3) is written; the first one
// (before rules and stars) is still read. Arrays are read whole: one bad element fails the
// layout.
namespace VocabularyFile {

inline constexpr int currentVersion = 3;

enum class Layout { current, first };

struct Decoded
{
    VocabularyContents contents;
    Layout layout = Layout::current;
};

// The current layout first, then the first layout; nothing when neither fits.
[[nodiscard]] std::optional<Decoded> decode(const QByteArray& bytes);
[[nodiscard]] QByteArray encode(const VocabularyContents& contents);

} // namespace VocabularyFile
