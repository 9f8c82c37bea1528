#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Pure rules of the spacing and punctuation road, over texts and single user-perceived
// characters (grapheme clusters).
namespace SpacingRules {

// The punctuation that attaches to the preceding word: . , ! ? : ;
[[nodiscard]] const QSet<QString>& smartTighteningPunctuation();

// A character whose first scalar is U+000A..U+000D, U+0085, U+2028 or U+2029.
[[nodiscard]] bool isLineBreak(QStringView character);
[[nodiscard]] bool isWhitespace(QStringView character);
[[nodiscard]] bool isLetter(QStringView character);
[[nodiscard]] bool isNumber(QStringView character);
// Letters, numbers, ' and ’.
[[nodiscard]] bool isWordCharacter(QStringView character);

// The last user-perceived character of a text; none for an empty text.
[[nodiscard]] std::optional<QString> lastCharacter(const QString& text);
// The text without its last `count` user-perceived characters.
[[nodiscard]] QString droppingLastCharacters(const QString& text, int count);
[[nodiscard]] int characterCount(const QString& text);
// The last `count` user-perceived characters.
[[nodiscard]] QString lastCharacters(const QString& text, int count);
// The run of letters, ' and ’ at the very end of the text (none when it ends otherwise).
[[nodiscard]] QString trailingPartialWord(const QString& text);

// How many letters stand at the very end of the text.
[[nodiscard]] int trailingLetterRunCount(const QString& text);

// A deferred chip space and the glyph after it go out as one text only when typed as
// Unicode and the glyph is one letter or number: " " + glyph; otherwise none.
[[nodiscard]] std::optional<QString> pendingSpaceAndGlyphPayload(const std::optional<QString>& glyph, bool useUnicode);

// What smart punctuation types after its glyph.
enum class PunctuationSpace { none, typed, deferredAfterDigit };
[[nodiscard]] PunctuationSpace spaceAfterPunctuation(const QString& glyph, const std::optional<QString>& characterBefore,
                                                     int letterRunBefore, bool addSpace, bool caretBeforeWhitespace,
                                                     bool caretInFrontOfWord);

// How punctuation takes back a space the controller owns before the caret.
enum class OwnedSpaceRemoval { mirrorOnly, deleteBackward, deleteForward };
struct OwnedSpaceFacts
{
    bool mirrorEndsWithSpace = false;
    std::optional<QString> following;   // F: the field's character after the caret
    std::optional<QString> lastLive;    // L: the field's last character before the caret
    bool mailMode = false;
    bool pasteHost = false;
};
[[nodiscard]] OwnedSpaceRemoval ownedSpaceRemoval(const OwnedSpaceFacts& facts);

} // namespace SpacingRules
