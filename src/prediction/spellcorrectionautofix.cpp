// The auto-fix on space: which misspelled words are fixed silently, and where never.

#include "prediction/modelfallback.h"
#include "prediction/spellcorrectionservice.h"
#include "prediction/suggestioncasing.h"
#include "prediction/wordcharacters.h"

#include "platform/service.h"
#include "platform/spellchecker.h"
#include "settings/appprofile.h"

#include <limits>

namespace SpellCorrectionService {

// Entries must be lower case, because matchesBundle lowers only the identifier it is given. A
// shared prefix covers a family: "com.jetbrains" also matches any identifier that begins with
// "com.jetbrains.". A match here refuses the auto-fix whatever element has the focus.
const QStringList& codeHostBundleIDs()
{
    // Ghostty, kitty and WezTerm by the identifiers they register (desktop-entry ids on Linux).
    static const QStringList ids{
        QStringLiteral("com.apple.terminal"), QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.warp-stable"), QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("org.alacritty"),
        QStringLiteral("com.github.wez.wezterm"), QStringLiteral("dev.zed.zed"),
        QStringLiteral("com.apple.dt.xcode"), QStringLiteral("com.sublimetext.4"),
        QStringLiteral("com.jetbrains"), QStringLiteral("com.google.android.studio"),
        QStringLiteral("com.panic.nova"), QStringLiteral("com.barebones.bbedit")};
    return ids;
}

// A match here refuses the auto-fix only when the focused element is a code surface or its classes
// are unknown, so other text fields in these editors still get it.
const QStringList& webCodeEditorBundleIDs()
{
    static const QStringList ids{QStringLiteral("com.microsoft.vscode"), QStringLiteral("com.microsoft.vscodeinsiders"),
                                 QStringLiteral("com.todesktop.230313mzl4w4u92"),
                                 QStringLiteral("com.exafunction.windsurf")};
    return ids;
}

// Compared exactly and with case by isCodeSurface.
const QStringList& codeSurfaceClassNames()
{
    static const QStringList names{QStringLiteral("monaco-editor"), QStringLiteral("inputarea"),
                                   QStringLiteral("native-edit-context"), QStringLiteral("xterm"),
                                   QStringLiteral("xterm-helper-textarea")};
    return names;
}

namespace {

bool isWordLetter(char32_t c)
{
    return QChar::isLetter(c) || c == U'\'' || c == U'\u2019';
}

bool hasUpper(const QString& text)
{
    for (uint c : text.toUcs4())
        if (QChar::isUpper(c))
            return true;
    return false;
}

// The lower the rank, the more common the word; no value means the bundled model doesn't rank it.
// Callers pass lower-case words.
std::optional<qint64> seedRank(const QString& lowered)
{
    return ModelFallback::bundleNgrams().unigramRank(lowered);
}

AutoFixDecision refuse(const char16_t* reason)
{
    return {std::nullopt, 0, QString::fromUtf16(reason)};
}

} // namespace

// Runs the token and language checks before asking the checker, and leaves the choice of a fix to
// scoreAutoFix.
AutoFixDecision autoFixDecision(const QString& word, const QString& language)
{
    const QString typed = word.trimmed();
    if (!isCorrectableToken(typed))
        return refuse(u"not a correctable word");
    SpellChecker* spell = platform::isInstalled<SpellChecker>() ? &platform::service<SpellChecker>() : nullptr;
    // "en", "en_US" and "en-GB" pass, "eng" doesn't. With no checker and no language given the
    // code stays empty, so the refusal reads "not English".
    const QString code = (language.isEmpty() && spell ? spell->language() : language).toLower();
    if (code != u"en" && !code.startsWith(u"en_") && !code.startsWith(u"en-"))
        return refuse(u"not English");
    if (!spell || !spell->firstMisspelling(typed, 0))
        return refuse(u"spelled correctly");
    return scoreAutoFix(typed, checkerGuesses(*spell, typed));
}

// Only the first usable guess can become the fix; the other guesses count only as rivals to it.
// For "teh" with "the" as first guess and no rivals, the swap gives 4, the short length takes 1
// and a rank under 1000 adds 3, so 6 passes the threshold of 4.
AutoFixDecision scoreAutoFix(const QString& typed, const QStringList& guesses)
{
    const QList<Candidate> ranked = rankCandidates(typed, guesses, guesses.size());
    const QString lt = typed.toLower();
    std::optional<QString> top;
    for (const QString& raw : guesses) {
        const QString guess = raw.trimmed();
        if (!guess.isEmpty() && !guess.contains(u' ') && guess.toLower() != lt) {
            top = guess;
            break;
        }
    }
    // If the first usable guess is two edits away the word is refused, even when a later guess is
    // one edit away.
    if (!top || editDistance(lt, top->toLower(), 1) != 1)
        return refuse(u"no one-edit fix");
    const QString fix = applyCasing(typed, *top);
    // Letters and apostrophes pass; a guess such as "a-lot" for "alot" is one edit away but is
    // refused here.
    for (uint c : fix.toUcs4())
        if (!isWordLetter(c))
            return refuse(u"adds punctuation");
    // Stops "pari" from silently turning into "Paris".
    if (!hasUpper(typed) && hasUpper(fix))
        return refuse(u"becomes a proper noun");
    const QString lf = fix.toLower();
    const QList<uint> ltScalars = lt.toUcs4();
    // Catches a fix that merely drops a repeated last letter, as in "soo" to "so". The guess isn't
    // empty, so a typed word one longer has at least two characters and the second-to-last index
    // is valid.
    if (ltScalars.size() == lf.toUcs4().size() + 1 && lt.startsWith(lf)) {
        const uint last = ltScalars.last();
        static const QList<uint> stretchable{U'a', U'e', U'i', U'o', U'u', U'y', U'h'};
        if (last == ltScalars.at(ltScalars.size() - 2) && stretchable.contains(last))
            return refuse(u"stretched for emphasis");
    }

    const Slip slip = slipScore(lt, lf);
    QStringList notes{slip.kind};
    int score = slip.points;
    // A four-letter word gets no adjustment; five and six letters add 1.
    const qsizetype length = ltScalars.size();
    if (length <= 3)
        score -= 1;
    else if (length >= 7)
        score += 2;
    else if (length >= 5)
        score += 1;
    // An unranked fix needs a long word and a clear slip: a swap in five letters scores 4 + 1 - 3
    // = 2 and fails, in seven letters 4 + 2 - 1 = 5 and passes if no rival interferes.
    const std::optional<qint64> fixRank = seedRank(lf);
    if (!fixRank) {
        score -= length < 7 ? 3 : 1;
        notes.append(QStringLiteral("uncommon fix"));
    } else {
        score += *fixRank < 1000 ? 3 : 1;
        notes.append(QStringLiteral("rank ") + QString::number(*fixRank));
    }
    // A swap or a neighbouring key already accounts for a wrong first letter, so those are spared.
    // "nife" to "knife" is a missing letter: 2, at most 3 for the rank, less 2 here, so it stays
    // unfixed.
    if (slip.kind != u"swap" && slip.kind != u"neighbour key") {
        const bool differ = lt.isEmpty() != lf.isEmpty()
                            || (!lt.isEmpty() && lt.toUcs4().first() != lf.toUcs4().first());
        if (differ) {
            score -= 2;
            notes.append(QStringLiteral("first letter"));
        }
    }

    // The largest value stands in for a missing rank, so any ranked rival counts as more common
    // than an unranked fix.
    const qint64 comparableRank = fixRank.value_or(std::numeric_limits<qint64>::max());
    std::optional<QString> likelier;
    int competitors = 0;
    for (const Candidate& candidate : ranked) {
        if (candidate.editDistance != 1)
            continue;
        const QString cl = candidate.correction.toLower();
        if (cl == lf)
            continue;
        const std::optional<qint64> rank = seedRank(cl);
        if (!rank)
            continue;
        // A rival that would bring in a capital is ignored, just as such a fix is refused above.
        if (hasUpper(candidate.correction) && !hasUpper(typed))
            continue;
        const int cp = slipScore(lt, cl).points;
        const bool moreCommon = *rank < comparableRank;
        // A rival with a better slip score blocks the fix even if it is rarer, and one a point
        // behind blocks it if it is more common. A more common rival with an equal score only
        // costs a point. With a neighbour-key fix at 3, a ranked swap rival at 4 blocks it.
        if (cp > slip.points || (cp == slip.points - 1 && moreCommon)) {
            if (!likelier)
                likelier = cl;
        } else if (cp == slip.points && moreCommon) {
            ++competitors;
        }
    }
    if (likelier)
        return {std::nullopt, score, QStringLiteral("likelier fix \"") + *likelier + u'"'};
    if (competitors >= 1) {
        score -= std::min(competitors, 2);
        notes.append(QString::number(competitors) + QStringLiteral(" competitor(s)"));
    }
    // The score and notes are returned even when the fix is withheld, so the reason stays visible.
    return {score > 4 ? std::optional<QString>(fix) : std::nullopt, score, notes.join(QStringLiteral(", "))};
}

// Judges the place and the capitals of the word, not its spelling, so it complements
// autoFixDecision rather than replacing it.
bool autoFixAllowed(const QString& word, const QString& precedingText, const std::optional<QString>& bundleID,
                    const std::optional<QStringList>& focusDOMClasses)
{
    const QList<uint> scalars = word.toUcs4();
    if (scalars.isEmpty())
        return false;
    // Leaves words such as "iPhone" or "NASA" alone.
    for (qsizetype i = 1; i < scalars.size(); ++i)
        if (QChar::isUpper(scalars[i]))
            return false;
    // Away from a sentence start a leading capital may mark a name.
    if (QChar::isUpper(scalars.first()) && !isSentenceStart(precedingText))
        return false;
    if (!bundleID)
        return true;
    if (matchesBundle(*bundleID, codeHostBundleIDs()))
        return false;
    if (!matchesBundle(*bundleID, webCodeEditorBundleIDs()))
        return true;
    // Unknown classes refuse the fix; a known but empty list allows it.
    return focusDOMClasses && !isCodeSurface(*focusDOMClasses);
}

// A line break within the trailing white space settles it before any punctuation is looked at.
// Otherwise closing quotes and brackets are peeled off, so `"Go!" ` is judged by its exclamation
// mark.
bool isSentenceStart(const QString& input)
{
    QString text = input;
    while (!text.isEmpty() && text.back().isSpace()) {
        if (wordchars::isLineBreakScalar(text.back().unicode()))
            return true;
        text.chop(1);
    }
    if (text.isEmpty())
        return true;
    static const QString closers = QStringLiteral("\"'\u201D\u2019)");
    while (!text.isEmpty() && closers.contains(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return true;
    const QChar last = text.back();
    // "Dr." doesn't end a sentence. "wait..." does here, unlike in
    // SuggestionCasing::isAtSentenceStart, which rejects repeated stops.
    if (last == u'.')
        return !SuggestionCasing::endsWithAbbreviation(text);
    return last == u'!' || last == u'?';
}

bool matchesBundle(const QString& identifier, const QStringList& list)
{
    // Linux desktop ids and window classes count as the application they stand for.
    const QString lowered = AppProfile::linuxAlias(identifier).value_or(identifier).toLower();
    // The added dot keeps a prefix match on a component boundary: "com.jetbrainsx" doesn't match
    // "com.jetbrains".
    for (const QString& entry : list)
        if (lowered == entry || lowered.startsWith(entry + u'.'))
            return true;
    return false;
}

bool isCodeSurface(const QStringList& domClasses)
{
    for (const QString& name : domClasses)
        if (codeSurfaceClassNames().contains(name))
            return true;
    return false;
}

} // namespace SpellCorrectionService
