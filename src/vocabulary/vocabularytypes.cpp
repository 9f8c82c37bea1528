/*
 * Turns a refused dictionary edit into the sentence the user reads, filling in the stored maximum
 * only for the two kinds that carry one.
 */
#include "vocabulary/vocabularytypes.h"

QString VocabularyError::description() const
{
    switch (m_kind) {
    case Kind::tooLong:
        return QStringLiteral("Maximum %1 characters.").arg(m_max);
    case Kind::limitReached:
        return QStringLiteral("Limit reached (%1 terms).").arg(m_max);
    case Kind::empty:
        return QStringLiteral("Enter a word or phrase first.");
    case Kind::duplicate:
        return QStringLiteral("That word is already saved.");
    case Kind::invalidReplacement:
        return QStringLiteral("Enter both a source phrase and a replacement.");
    }
    // Reached only if the kind matches no enumerator.
    return {};
}
