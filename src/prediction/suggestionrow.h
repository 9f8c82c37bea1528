#pragma once

#include "prediction/spellcorrectionservice.h"
#include "vocabulary/insertsstore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// One chip of the suggestion row: a spelling correction, a text-expansion insert or a word.
class SuggestionRowItem
{
public:
    enum class Kind { correction, insert, word };

    static SuggestionRowItem correction(SpellCorrectionService::Candidate candidate);
    static SuggestionRowItem insert(TextInsert insert);
    static SuggestionRowItem word(QString word);

    [[nodiscard]] Kind kind() const;
    // Payloads; each is valid only for its own kind.
    [[nodiscard]] const SpellCorrectionService::Candidate& candidate() const;
    [[nodiscard]] const TextInsert& textInsert() const;
    [[nodiscard]] const QString& text() const;

    // The chip's stable key: "correction-<original>U+001F<correction>", "insert-<UUID upper
    // case>" or "suggest-<word>".
    [[nodiscard]] QString id() const;

    friend bool operator==(const SuggestionRowItem&, const SuggestionRowItem&) = default;

private:
    using Payload = std::variant<SpellCorrectionService::Candidate, TextInsert, QString>;
    explicit SuggestionRowItem(Payload payload) : m_payload(std::move(payload)) {}
    Payload m_payload;
};

namespace SuggestionRow {

inline constexpr qsizetype capacity = 9;

// Every correction, then every insert, then words until the row holds 9 chips. Corrections
// and inserts are never cut, so a row can hold more than 9. A word that a correction or an
// earlier word already shows (in any case) is left out.
[[nodiscard]] QList<SuggestionRowItem> compose(const QList<SpellCorrectionService::Candidate>& corrections,
                                               const QList<TextInsert>& inserts, const QStringList& words);

} // namespace SuggestionRow
