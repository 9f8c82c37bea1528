/*
 * Turns typed text, finished words and accepted suggestions into learned counts, after checks that
 * keep out junk, code, likely secrets and blocked words. learn() counts pairs and triples of
 * neighbouring words, learnWord() counts a single word and its casing, and
 * recordAcceptedNextWord() does some of both with a weight of 3. Words are stored in lower case;
 * the typed form serves only the checks and the casing. The newest recent word is also an input,
 * because the fused-word check compares against it. Changes set pending flags, and
 * schedulePersistIfNeeded() arranges the save.
 */
#include "prediction/modelfallback_p.h"

#include "prediction/wordcharacters.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

#include <algorithm>

using namespace modelfallback_p;

namespace {

const QSet<QString>& twoLetterWordAllowlist()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"am", "an", "as", "at", "be", "by", "do", "go", "he", "hi", "if", "in", "is", "it",
                 "me", "my", "no", "of", "oh", "ok", "on", "or", "so", "to", "up", "us", "we"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

qsizetype chars(const QString& text)
{
    return wordchars::characterCount(text);
}

bool isBlocked(const QString& lowered)
{
    return blockStore().contains(lowered);
}

// Refuses a word that merely extends the adopted partial. With the partial "hel", "hello" is
// refused and "hel" itself passes; a partial of two characters, such as "he", blocks nothing.
bool passesAdoptedPartialRule(const QString& lowered)
{
    const auto& partial = state().adoptedContextPartial;
    return !(partial && chars(*partial) >= 3 && chars(*partial) < chars(lowered) && lowered.startsWith(*partial));
}

// The white-space-delimited chunk of `text` around a token. The tokenizer splits at "@", "/"
// and the like, so a secret shows only in the chunk the token came from.
QString chunkAround(const QString& text, const Token& token)
{
    qsizetype start = token.start;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    qsizetype end = token.start + token.length;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    return text.mid(start, end - start);
}

// Whether a word may be learned while only dictionary words may: the checker has a dictionary
// (without one it accepts every word) and knows the word as typed.
bool mayLearnWhileRestricted(const QString& typed)
{
    if (!state().onlyDictionaryWords)
        return true;
    // With no checker installed no word can be confirmed, so the restricted mode learns nothing.
    if (!platform::isInstalled<SpellChecker>())
        return false;
    const SpellChecker& checker = platform::service<SpellChecker>();
    return !checker.language().isEmpty() && checker.isCorrect(typed);
}

// Keeps the typed form because lower-casing would hide the inner capital that
// looksLikeCodeIdentifier() searches for. `secret` also marks words refused by the dictionary-only
// mode.
struct LearnToken
{
    QString typed;
    QString lowered;
    bool secret = false;
};

QList<LearnToken> learnTokens(const QString& text)
{
    QList<LearnToken> out;
    for (const Token& t : tokenizeWithRanges(text)) {
        LearnToken lt{t.text, t.text.toLower(), false};
        // A secret token is flagged, not dropped: without it in the list, the words on its two
        // sides would be counted as neighbours. `text` must be the string that was tokenized,
        // since the token ranges index into it.
        lt.secret = ModelFallback::looksLikeSecret(lt.lowered) || ModelFallback::looksLikeSecret(chunkAround(text, t))
                    || !mayLearnWhileRestricted(lt.typed);
        out.append(lt);
    }
    return out;
}

// The checks on a next word learned from typed text.
bool mayLearnNextWordFromTyping(const LearnToken& t)
{
    return !t.lowered.isEmpty() && chars(t.lowered) <= ModelFallback::maxLearnedWordChars
        && !ModelFallback::isJunkLearnToken(t.lowered) && !ModelFallback::looksLikeCodeIdentifier(t.typed)
        && !t.secret && !isBlocked(t.lowered) && !ModelFallback::looksLikeFusedWithRecentWord(t.lowered)
        && passesAdoptedPartialRule(t.lowered);
}

bool mayBeContext(const LearnToken& t)
{
    return !t.lowered.isEmpty() && !ModelFallback::isJunkLearnToken(t.lowered)
        && !ModelFallback::looksLikeCodeIdentifier(t.typed) && !t.secret;
}

void trimBoth()
{
    ModelFallback::trimPriorsWithHysteresis(personalStore(), ModelFallback::bigramContextCap);
    // Dropped even when nothing was trimmed, because the callers have just changed counts that the
    // remembered scores were built from.
    clearMemo();
    ModelFallback::trimPriorsWithHysteresis(trigramStore(), ModelFallback::trigramContextCap);
    clearMemo();
}

} // namespace

// Expects lower case: "i" passes but "I" would be junk. "2024" is junk for having no letter, while
// "b2b" passes. An empty string counts as junk too.
bool ModelFallback::isJunkLearnToken(const QString& lowered)
{
    const qsizetype n = chars(lowered);
    if (n == 1 && lowered != u"a" && lowered != u"i")
        return true;
    if (n == 2 && !twoLetterWordAllowlist().contains(lowered))
        return true;
    const auto scalars = lowered.toUcs4();
    return std::none_of(scalars.cbegin(), scalars.cend(), [](char32_t s) { return QChar::isLetter(s); });
}

// A lower-case letter directly followed by a capital gives it away: "myVar" matches, "Hello" and
// "HTTP" do not.
bool ModelFallback::looksLikeCodeIdentifier(const QString& token)
{
    if (token.contains(u'_'))
        return true;
    char32_t previous = 0;
    for (const char32_t s : token.toUcs4()) {
        if (previous && QChar::isLower(previous) && QChar::isUpper(s))
            return true;
        previous = s;
    }
    return false;
}

// Mixing letters and digits counts only from six characters: "abc123" matches, "mp3" and "123456"
// do not.
bool ModelFallback::looksLikeSecret(const QString& text)
{
    if (text.isEmpty())
        return false;
    const qsizetype n = chars(text);
    if (n > maxLearnedWordChars)
        return true;
    if (text.contains(u'@') || text.contains(u'/') || text.contains(u'\\'))
        return true;
    bool letter = false;
    bool digit = false;
    for (const char32_t s : text.toUcs4()) {
        letter |= QChar::isLetter(s);
        digit |= QChar::category(s) == QChar::Number_DecimalDigit;
    }
    return letter && digit && n >= 6;
}

// Catches a missed space after the newest recent word. After "hello", "helloworld" leaves "world"
// and is refused; "hellos" leaves one character and passes. Recent words of three characters or
// fewer are not used, as too many words begin with them.
bool ModelFallback::looksLikeFusedWithRecentWord(const QString& lowered)
{
    const QStringList& recent = recentStore();
    if (recent.isEmpty())
        return false;
    const QString& r = recent.front();
    if (chars(r) <= 3 || lowered.size() <= r.size() || !lowered.startsWith(r))
        return false;
    const QString rest = lowered.mid(r.size());
    return chars(rest) >= 2 && !isJunkLearnToken(rest);
}

void ModelFallback::learn(const QString& text)
{
    if (!state().learningEnabled)
        return;
    const QString trimmed = text.trimmed();
    if (chars(trimmed) < 2)
        return;
    // "see you soon" yields the pairs see→you and you→soon and the triple see, you→soon, at 1
    // each. Every call counts its whole text afresh, so passing the same text twice doubles its
    // weight.
    const QList<LearnToken> tokens = learnTokens(trimmed);
    if (tokens.size() < 2)
        return;

    bool learnedBigram = false;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const LearnToken& a = tokens[i];
        const LearnToken& b = tokens[i + 1];
        if (!mayBeContext(a) || !mayLearnNextWordFromTyping(b))
            continue;
        countNextWord(personalStore(), a.lowered, b.lowered, 1);
        learnedBigram = true;
    }
    bool learnedTrigram = false;
    for (qsizetype i = 0; i + 2 < tokens.size(); ++i) {
        const LearnToken& a = tokens[i];
        const LearnToken& b = tokens[i + 1];
        const LearnToken& c = tokens[i + 2];
        if (!mayBeContext(a) || !mayBeContext(b) || !mayLearnNextWordFromTyping(c))
            continue;
        countNextWord(trigramStore(), trigramKey(a.lowered, b.lowered), c.lowered, 1);
        learnedTrigram = true;
    }
    trimBoth();
    State& s = state();
    // The |= keeps a save that an earlier call left pending when this text taught nothing.
    s.pendingBigramSave |= learnedBigram;
    s.pendingTrigramSave |= learnedTrigram;
    schedulePersistIfNeeded();
}

void ModelFallback::learnWord(const QString& word, bool atSentenceStart)
{
    if (!state().learningEnabled)
        return;
    const QString display = word.trimmed();
    const QString w = display.toLower();
    const qsizetype n = chars(w);
    if (n < 2 || n > maxLearnedWordChars || isJunkLearnToken(w) || looksLikeCodeIdentifier(display)
        || looksLikeSecret(w) || isBlocked(w) || looksLikeFusedWithRecentWord(w) || !passesAdoptedPartialRule(w)
        || !mayLearnWhileRestricted(display))
        return;
    // The word is noted as recent only after the fused-word check above; noted first, it would be
    // compared with itself and the check could not fire.
    bumpUnigram(w, 1);
    noteRecentWord(w);
    captureAcronymCasing(w, display);
    castLeadingCapVote(w, display, atSentenceStart);
}

void ModelFallback::bumpUnigram(const QString& word, qint64 amount)
{
    unigramStore()[word] += amount;
    applyUnigramCap();
    state().pendingUnigramSave = true;
    schedulePersistIfNeeded();
}

void ModelFallback::noteRecentWord(const QString& word)
{
    if (chars(word) < 2)
        return;
    QStringList& recent = recentStore();
    if (!recent.isEmpty() && recent.front() == word)
        return;
    // Moves a repeated word to the front, so the list holds no duplicates and the cap drops the
    // oldest.
    recent.removeAll(word);
    recent.prepend(word);
    if (recent.size() > recentWordsCap)
        recent.resize(recentWordsCap);
    state().pendingUnigramSave = true;
    schedulePersistIfNeeded();
}

// Remembers "NASA" for "nasa", and forgets it once the word is typed as "nasa" or "Nasa". It only
// sets the flag; in learnWord() the preceding bumpUnigram() has already scheduled the save.
void ModelFallback::captureAcronymCasing(const QString& word, const QString& display)
{
    auto& casing = casingStore();
    // Comparing with `word` leaves out text without case, which equals its own upper-case form.
    if (chars(display) >= 2 && display != word && display == display.toUpper()) {
        if (casing.value(word) == display)
            return;
        casing.insert(word, display);
        state().pendingUnigramSave = true;
        return;
    }
    if (QChar::isLetter(wordchars::firstScalar(display)) && casing.remove(word))
        state().pendingUnigramSave = true;
}

// A capital at a sentence start says nothing about the word, and all capitals are left to
// captureAcronymCasing(), so neither votes.
void ModelFallback::castLeadingCapVote(const QString& word, const QString& display, bool atSentenceStart)
{
    if (atSentenceStart || display.isEmpty())
        return;
    const char32_t first = wordchars::firstScalar(display);
    if (!QChar::isLetter(first))
        return;
    if (chars(display) > 1 && display == display.toUpper())
        return;
    const qint64 vote = QChar::isUpper(first) ? 1 : -1;
    auto& votes = votesStore();
    const auto current = votes.constFind(word);
    // The limit keeps an old habit reversible: from 12, eleven lower-case uses bring the vote to
    // 1, below the 2 that displayForm() needs for a capital.
    const qint64 next = std::clamp((current == votes.cend() ? 0 : *current) + vote, -casingVoteLimit, casingVoteLimit);
    if (current != votes.cend() && *current == next)
        return;
    votes.insert(word, next);
    state().pendingUnigramSave = true;
    schedulePersistIfNeeded();
}

// Leaves out the adopted-partial check, since a completion begins with the partial it finishes and
// would be refused. The word itself is counted even when no text precedes it.
void ModelFallback::recordAcceptedNextWord(const QString& precedingWindow, const QString& chosen)
{
    if (!state().learningEnabled)
        return;
    const QString display = chosen.trimmed();
    const QString c = display.toLower();
    if (c.isEmpty() || chars(c) > maxLearnedWordChars || isJunkLearnToken(c) || looksLikeCodeIdentifier(display)
        || looksLikeSecret(c) || isBlocked(c) || !mayLearnWhileRestricted(display))
        return;
    bumpUnigram(c, 3);
    noteRecentWord(c);

    const QString window = precedingWindow.trimmed();
    if (window.isEmpty())
        return;
    // For the window "see you so" and the choice "soon", "so" is removed below, then you→soon and
    // see, you→soon each gain 3.
    QList<LearnToken> tokens = learnTokens(window);
    tokens.removeIf([](const LearnToken& t) { return t.lowered.isEmpty(); });
    if (!tokens.isEmpty() && tokens.back().lowered != c && c.startsWith(tokens.back().lowered))
        tokens.removeLast(); // the partial word the chip completed
    if (tokens.isEmpty())
        return;
    const LearnToken& p = tokens.back();
    // If the window already ends with the chosen word, it must not be counted as its own
    // successor.
    if (p.lowered == c || isJunkLearnToken(p.lowered) || p.secret)
        return;
    countNextWord(personalStore(), p.lowered, c, 3);
    bool countedTrigram = false;
    if (tokens.size() >= 2 && !tokens[tokens.size() - 2].secret) {
        countNextWord(trigramStore(), trigramKey(tokens[tokens.size() - 2].lowered, p.lowered), c, 3);
        countedTrigram = true;
    }
    trimBoth();
    State& s = state();
    s.pendingBigramSave = true;
    s.pendingTrigramSave |= countedTrigram;
    schedulePersistIfNeeded();
}
