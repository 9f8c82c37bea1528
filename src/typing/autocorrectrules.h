#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The spelling rules the autocorrect on a finishing key asks: apostrophe-less contractions,
// whether a spell auto-fix may run, its decision, and code surfaces by web classes. The
// prediction layer's spelling services implement it; without one no contraction or spelling
// fix is made (expansions and the user's replacement rules still apply).
class AutocorrectRules
{
public:
    struct Decision
    {
        std::optional<QString> correction;
        int score = 0;
        QString reason;
    };

    virtual ~AutocorrectRules() = default;

    // The contraction with its apostrophe for `word`, in its casing ("im" -> "I'm").
    [[nodiscard]] virtual std::optional<QString> contraction(const QString& word) const = 0;
    [[nodiscard]] virtual bool autoFixAllowed(const QString& word, const QString& precedingText) const = 0;
    [[nodiscard]] virtual Decision autoFixDecision(const QString& word) const = 0;
    [[nodiscard]] virtual bool isCodeSurface(const QStringList& domClasses) const = 0;
};
