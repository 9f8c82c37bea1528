#pragma once

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class SpellChecker;

// Asks the system spell checker for the candidates a text field would offer at the end of the
// text before the caret, with a time-out of its own.
namespace SystemCandidateSource {

inline constexpr std::chrono::milliseconds timeout{350};

// Calls `reply` exactly once on the main thread: with the checker's candidates when they come
// within 0.35 s, otherwise with an empty list. A blank text is answered empty without asking.
// Never calls `reply` from inside this call.
void candidates(const QString& textBeforeCaret, std::function<void(QStringList)> reply);

// The dictionary's completions are ordered by word frequency alone; a text field's candidates
// follow the sentence. Completions the seeds expect after the words before the partial word
// come first, by how strongly; the rest follow their word ranks, weighed by how well their
// endings fit the words the seeds expect there and by the word before the last. The checker
// hands over a wider pool than it offers (SpellChecker::candidatePool), so that a word the
// sentence calls for is found among less common words too; the best
// SpellChecker::candidateLimit are kept.
// Main thread.
[[nodiscard]] QStringList rankByContext(const QString& textBeforeCaret, const QStringList& completions);

// At launch: the checker's completion index is built, ranked by the seeds, once they are loaded.
void prewarm();

// Gives the checker the seed words' frequency ranks to order its completions (once per checker),
// as soon as the seeds are loaded; never loads them itself.
void shareSeedRanks(SpellChecker& checker);

// The hand-over between the checker's callback (any thread) and the time-out (main thread):
// whichever resumes first delivers, the other finds nothing.
class OneShot
{
public:
    explicit OneShot(std::function<void(QStringList)> continuation) : m_continuation(std::move(continuation)) {}
    // Delivers the list on the main thread if nothing was delivered yet. Any thread.
    void resume(const QStringList& words);

private:
    std::mutex m_lock;
    std::function<void(QStringList)> m_continuation;
};

} // namespace SystemCandidateSource
