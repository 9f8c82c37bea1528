/*
 * Reads a stored colour text in one pass: trims blanks, checks the length and the "#", then folds
 * six digits into one number. A text that fails a check gives nullopt.
 */
#include "keyboard/panels/colorhexstring.h"

std::optional<QColor> colorFromHexString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Spaces and tabs only: a line break inside a stored colour is not ours to forgive.
    qsizetype begin = 0;
    qsizetype end = text->size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text->at(begin)))
        ++begin;
    while (end > begin && blank(text->at(end - 1)))
        --end;
    const QStringView trimmed = QStringView(*text).mid(begin, end - begin);
    // The length is tested first, so front() is not called on an empty view.
    if (trimmed.size() != 7 || trimmed.front() != u'#')
        return std::nullopt;
    quint32 rgb = 0;
    for (QChar c : trimmed.mid(1)) {
        const char16_t u = c.unicode();
        const int digit = (u >= u'0' && u <= u'9')   ? u - u'0'
            : (u >= u'a' && u <= u'f')                ? u - u'a' + 10
            : (u >= u'A' && u <= u'F')                ? u - u'A' + 10
                                                      : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "#FF8000" becomes 0xFF8000, then splits
        // into 255, 128 and 0.
        rgb = rgb * 16 + quint32(digit);
    }
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
