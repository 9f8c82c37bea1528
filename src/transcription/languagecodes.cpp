/*
 * Reduces a free-text language setting to its two-letter code by way of QLocale, or to nullopt.
 */
#include "transcription/languagecodes.h"

#include <QLocale>
#include <QRegularExpression>

std::optional<QString> LanguageCodes::iso6391(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    const QString trimmed = code->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The language part alone: "pt_BR", "pt-BR" and "pt" all name Portuguese.
    const QString languagePart = trimmed.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    // Two- and three-letter codes are both accepted, so "eng" resolves to English and comes back
    // as "en".
    const QLocale::Language language = QLocale::codeToLanguage(languagePart, QLocale::AnyLanguageCode);
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return std::nullopt;
    // Empty for a language known to QLocale that has no two-letter code.
    const QString iso = QLocale::languageToCode(language, QLocale::ISO639Part1);
    if (iso.isEmpty())
        return std::nullopt;
    return iso;
}
