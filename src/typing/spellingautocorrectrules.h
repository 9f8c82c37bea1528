#pragma once

#include "typing/autocorrectrules.h"

// The autocorrect rules of the prediction layer: the contraction table, the auto-fix permission
// (casing and sentence start; places are decided by the controller), and the auto-fix decision
// over the installed spell checker's guesses (one edit, slip kind, seed rank, likelier
// competitors). Asking for a decision calls the spell checker's guesses on the calling thread.
class SpellingAutocorrectRules : public AutocorrectRules
{
public:
    [[nodiscard]] std::optional<QString> contraction(const QString& word) const override;
    [[nodiscard]] bool autoFixAllowed(const QString& word, const QString& precedingText) const override;
    [[nodiscard]] Decision autoFixDecision(const QString& word) const override;
    [[nodiscard]] bool isCodeSurface(const QStringList& domClasses) const override;
};
