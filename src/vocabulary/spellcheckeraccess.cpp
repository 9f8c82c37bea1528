/*
 * Asks whether the service is installed before fetching it.
 */
#include "vocabulary/spellcheckeraccess.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

SpellChecker* installedSpellChecker()
{
    return platform::isInstalled<SpellChecker>() ? &platform::service<SpellChecker>() : nullptr;
}
