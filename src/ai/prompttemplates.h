#pragma once

#include "settings/rewritekind.h"

#include <QString>

// The texts each rewrite action sends to the language model. Each text exists here once.
namespace PromptTemplates {

// The system prompt of a rewrite kind.
[[nodiscard]] QString systemPreamble(RewriteKind kind);
// The one user message: the source text framed for the kind, inserted unchanged.
[[nodiscard]] QString userMessage(const QString& text, RewriteKind kind);

} // namespace PromptTemplates
