/*
 * Answers the controller's autocorrect questions by delegating to the contraction lookup and the
 * spell correction service, holding no state. Permission and decision are separate calls, and
 * neither runs the other here.
 */
#include "typing/spellingautocorrectrules.h"

#include "prediction/spellcorrectionservice.h"
#include "prediction/typingautocorrect.h"

std::optional<QString> SpellingAutocorrectRules::contraction(const QString& word) const
{
    return TypingAutocorrect::correction(word);
}

bool SpellingAutocorrectRules::autoFixAllowed(const QString& word, const QString& precedingText) const
{
    // The controller has already ruled out terminals and code editors by the focused element.
    return SpellCorrectionService::autoFixAllowed(word, precedingText, std::nullopt, QStringList());
}

AutocorrectRules::Decision SpellingAutocorrectRules::autoFixDecision(const QString& word) const
{
    auto decision = SpellCorrectionService::autoFixDecision(word, QString());
    // The service has its own decision type; its fields are moved across in the order correction,
    // score, reason.
    return {std::move(decision.correction), decision.score, std::move(decision.reason)};
}

bool SpellingAutocorrectRules::isCodeSurface(const QStringList& domClasses) const
{
    return SpellCorrectionService::isCodeSurface(domClasses);
}
