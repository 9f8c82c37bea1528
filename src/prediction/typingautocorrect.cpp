/*
 * Looks up a typed word in a fixed table of contractions and returns the corrected form, or
 * nothing when there is no change to make. The table is built on first use and shared by later
 * calls. The lone "i" is handled apart from it, and table hits pass through the spelling service's
 * casing before they are returned.
 */
#include "prediction/typingautocorrect.h"

#include "prediction/spellcorrectionservice.h"

namespace TypingAutocorrect {

const QHash<QString, QString>& contractions()
{
    static const QHash<QString, QString> table = [] {
        // Key → where the apostrophe goes (characters before it).
        static const struct
        {
            const char16_t* key;
            // For "dont" the 3 gives "don" + ' + "t"; for "yall" the 1 gives "y'all". Keys must be
            // lower case, because the lookup lowers the typed word. A key is corrected wherever it
            // is typed, so adding an ordinary word such as "were" would change that word too.
            int apostropheAt;
        } entries[] = {
            {u"dont", 3},     {u"doesnt", 5},  {u"didnt", 4},   {u"isnt", 3},     {u"arent", 4},   {u"wasnt", 4},
            {u"werent", 5},   {u"cant", 3},    {u"couldnt", 6}, {u"wont", 3},     {u"wouldnt", 6}, {u"shouldnt", 7},
            {u"havent", 5},   {u"hasnt", 4},   {u"hadnt", 4},   {u"mustnt", 5},   {u"couldve", 5}, {u"shouldve", 6},
            {u"wouldve", 5},  {u"mustve", 4},  {u"mightve", 5}, {u"youre", 3},    {u"youve", 3},   {u"youll", 3},
            {u"youd", 3},     {u"theyre", 4},  {u"theyve", 4},  {u"theyll", 4},   {u"theyd", 4},   {u"weve", 2},
            {u"thats", 4},    {u"whats", 4},   {u"whos", 3},    {u"hes", 2},      {u"shes", 3},    {u"theres", 5},
            {u"heres", 4},    {u"wheres", 5},  {u"hows", 3},    {u"itll", 2},     {u"thatll", 4},  {u"wholl", 3},
            {u"whatll", 4},   {u"therell", 5}, {u"itd", 2},     {u"thatd", 4},    {u"whod", 3},    {u"howd", 3},
            {u"whyd", 3},     {u"whatre", 4},  {u"whatd", 4},   {u"aint", 3},     {u"neednt", 5},  {u"mightnt", 6},
            {u"shant", 4},    {u"yall", 1},    {u"oclock", 1},  {u"maam", 2},     {u"cmon", 1},
        };
        QHash<QString, QString> built;
        // These two are entered whole because their values carry a capital I, which cutting a
        // lower-case key cannot produce.
        built.insert(QStringLiteral("im"), QStringLiteral("I'm"));
        built.insert(QStringLiteral("ive"), QStringLiteral("I've"));
        for (const auto& entry : entries) {
            const QString key = QString::fromUtf16(entry.key);
            built.insert(key, key.left(entry.apostropheAt) + u'\'' + key.mid(entry.apostropheAt));
        }
        return built;
    }();
    return table;
}

std::optional<QString> correction(const QString& word)
{
    if (word.isEmpty())
        return std::nullopt;
    // The lone letter is not a table key, so it is settled before the lookup; an "I" that is
    // already right gives nothing.
    if (word.size() == 1 && word.toLower() == u"i")
        return word == u"I" ? std::nullopt : std::optional<QString>(QStringLiteral("I"));
    // A word typed with its apostrophe, such as "don't", is not a key and so gives nothing.
    const auto it = contractions().constFind(word.toLower());
    if (it == contractions().cend())
        return std::nullopt;
    const QString cased = SpellCorrectionService::applyCasing(word, *it);
    if (cased == word)
        return std::nullopt;
    return cased;
}

} // namespace TypingAutocorrect
