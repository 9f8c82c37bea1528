/*
 * Finds the text field in use in another application and turns its text and selection into a
 * TypingContext. Candidate elements come from several focus lookups, each is climbed towards its
 * parents, and the read strategies are tried on each element of the climb until one gives a
 * context. The asynchronous entry replaces that search with one text snapshot where it can. Both
 * entries share m_wholeValueElement, which lets the asynchronous one skip the profile lookup for a
 * remembered field. Access must be granted before either of them asks for an element.
 */
#include "focusedfield/focusedappreader.h"

#include "platform/service.h"
#include "platform/workspace.h"

#include <QPointer>

#include <algorithm>

namespace {

// Processes whose web accessibility tree was asked for, once per run, whatever the outcome.
QSet<qint32>& webAccessibilityRequested()
{
    // Function-local, so one set serves every reader in the process and is built on first use.
    static QSet<qint32> requested;
    return requested;
}

// Bounds the climb, the starting element included: that element and at most 19 ancestors are
// looked at, even if the parent chain loops.
constexpr int maxResolveDepth = 20;
// In UTF-16 units; limits the ranged read in readWholeFieldText, not a text that value() returns.
constexpr qint64 maxWholeFieldUnits = 50'000;

// Turns negative positions and lengths into 0, so {-1, -1} becomes {0, 0}. There is no upper bound
// here: a location past the end of the text passes through.
TextRange normalized(TextRange range)
{
    return {range.location < 0 ? 0 : range.location, range.length < 1 ? 0 : range.length};
}

// An element whose process id cannot be read counts as foreign.
bool isOwnElement(const AXElementRef& element, qint32 ownPID)
{
    const auto pid = element->processID();
    return pid && *pid == ownPID;
}

} // namespace

FocusedAppReader::FocusedAppReader(QObject* parent)
    : QObject(parent)
    , m_ax(platform::service<Accessibility>())
    , m_workspace(platform::service<Workspace>())
{
}

FocusedAppReader::~FocusedAppReader() = default;

void FocusedAppReader::resetWebAccessibilityRequestsForTesting()
{
    webAccessibilityRequested().clear();
}

// Resolves each offered candidate in turn and stops at the first that gives a context. The
// callback's return value steers the search: false asks for the next root, true ends it.
ReaderResult<TypingContextPair> FocusedAppReader::bestTypingContextPair()
{
    if (!m_ax.isProcessTrusted())
        return FocusedAppReaderError::notTrusted();
    // Separates the two failures at the end: nothing had the focus, or something had it but gave
    // no text.
    bool anyCandidate = false;
    QList<AXElementRef> tried;
    std::optional<ReaderResult<TypingContextPair>> found;
    offerTypingFocusRoots(m_ax.ownProcessID(), [&](const AXElementRef& candidate) {
        anyCandidate = true;
        // The same element reached another way reads the same.
        if (std::any_of(tried.cbegin(), tried.cend(), [&](const AXElementRef& t) { return t->isSameElement(*candidate); }))
            return false;
        // Recorded before it is resolved, so a candidate that fails is not climbed a second time
        // when another lookup returns it.
        tried << candidate;
        auto result = resolveTypingContext(candidate);
        if (!std::holds_alternative<TypingContextPair>(result))
            return false;
        const auto& pair = std::get<TypingContextPair>(result);
        const auto strategy = preferredReadStrategy(candidate);
        // Holds when the candidate itself gave the context, without a climb, and no profile puts
        // another strategy ahead of the value. Only then may the asynchronous read go straight to
        // this element.
        const bool wholeValue = pair.element->isSameElement(*candidate)
            && (!strategy || *strategy == ReadStrategy::axValue);
        m_wholeValueElement = wholeValue ? candidate : nullptr;
        found = std::move(result);
        return true;
    });
    if (found)
        return *found;
    // No candidate gave text, so the remembered element must not shorten the next asynchronous
    // read.
    m_wholeValueElement.reset();
    return anyCandidate ? FocusedAppReaderError::notTextField() : FocusedAppReaderError::noFocusedElement();
}

// Takes one of three ways: an immediate error, the synchronous search, or a snapshot that answers
// later. Each path calls `done` once, and callers must expect that to happen before this returns.
void FocusedAppReader::bestTypingContextPairAsync(std::function<void(ReaderResult<TypingContextPair>)> done)
{
    if (!m_ax.readsAreRoundTrips()) {
        done(bestTypingContextPair());
        return;
    }
    // Every question waits on the field's application: only what is known is used, and the text
    // comes through a read that answers later.
    if (!m_ax.isProcessTrusted()) {
        done(FocusedAppReaderError::notTrusted());
        return;
    }
    const AXElementRef focused = m_ax.knownFocusedElement();
    if (!focused || isOwnElement(focused, m_ax.ownProcessID())) {
        done(FocusedAppReaderError::noFocusedElement());
        return;
    }
    if (focused->knownIsSecure().value_or(true)) {   // a password field, or not known yet
        done(FocusedAppReaderError::notTextField());
        return;
    }
    // For the remembered element the strategy is already settled, so the process and profile
    // lookup is skipped and the read goes straight to the snapshot.
    const bool known = m_wholeValueElement && focused->isSameElement(*m_wholeValueElement);
    if (const auto strategy = known ? std::nullopt : preferredReadStrategy(focused); strategy && *strategy != ReadStrategy::axValue) {
        done(bestTypingContextPair());   // an application whose whole text is not the way to read it
        return;
    }
    // The reader may be destroyed before the answer comes, hence the QPointer; `done` is still
    // called then. `done` is moved into the callback, so nothing after this statement may use it.
    focused->readTextSnapshot([self = QPointer<FocusedAppReader>(this), focused, done = std::move(done)](
                                  std::optional<TextSnapshot> snapshot) {
        if (!snapshot) {
            // Compared again because another read may have remembered a different element in the
            // meantime, and that one must stay.
            if (self && self->m_wholeValueElement && self->m_wholeValueElement->isSameElement(*focused))
                self->m_wholeValueElement.reset();
            // The element gives no whole text (a web area, a field inside a group): the full
            // search, which asks only an application that has just answered.
            if (self && focused->answersPromptly())
                done(self->bestTypingContextPair());
            else
                done(FocusedAppReaderError::notTextField());
            return;
        }
        if (self)
            self->m_wholeValueElement = focused;
        // An empty snapshot text is passed on as a valid, empty context, whereas readViaValue
        // treats an empty value as a failure. The raw selection is normalized here because it did
        // not come through readSelectedRange.
        done(TypingContextPair{contextOf(snapshot->text, normalized(snapshot->selection)), focused});
    });
}

// Reads from one given application with no fallback to other focus roots, and leaves
// m_wholeValueElement as it was.
ReaderResult<TypingContextPair> FocusedAppReader::readTypingContextPair(qint32 fromApplicationPID)
{
    if (!m_ax.isProcessTrusted())
        return FocusedAppReaderError::notTrusted();
    if (fromApplicationPID == m_ax.ownProcessID())
        return FocusedAppReaderError::noFocusedElement();
    const auto app = m_ax.applicationElement(fromApplicationPID);
    if (!app)
        return FocusedAppReaderError::noFocusedElement();
    enableWebAccessibilityIfNeeded(app);
    const auto focused = app->focusedUIElement();
    if (!focused || isOwnElement(focused, m_ax.ownProcessID()))
        return FocusedAppReaderError::noFocusedElement();
    return resolveTypingContext(focused);
}

// The order is the focused application's element, the system-wide focused element, the frontmost
// application's, then that of the last activated application. Web accessibility is requested
// before an application is asked for its focus.
void FocusedAppReader::offerTypingFocusRoots(qint32 ownPID, const std::function<bool(const AXElementRef&)>& take)
{
    // Drops null elements and those of this process before `take` sees them, so they do not count
    // as candidates in bestTypingContextPair.
    const auto offer = [&](const AXElementRef& element) {
        return element && !isOwnElement(element, ownPID) && take(element);
    };
    const auto focusedOfApplication = [&](qint32 pid) {
        // A process id of 0 is treated as no application.
        if (pid == 0 || pid == ownPID)
            return false;
        if (const auto app = m_ax.applicationElement(pid)) {
            enableWebAccessibilityIfNeeded(app);
            return offer(app->focusedUIElement());
        }
        return false;
    };

    if (const auto app = m_ax.focusedApplication()) {
        const auto pid = app->processID();
        // An application whose process id cannot be read is still tried; `offer` checks the
        // element's own process afterwards.
        if (!pid || *pid != ownPID) {
            enableWebAccessibilityIfNeeded(app);
            if (offer(app->focusedUIElement()))
                return;
        }
    }
    if (offer(m_ax.systemWideFocusedElement()))
        return;
    if (const auto front = m_workspace.frontmostApplication(); front && focusedOfApplication(front->processID))
        return;
    if (lastActivatedNonHostAppPID)
        (void)focusedOfApplication(*lastActivatedNonHostAppPID);
}

void FocusedAppReader::enableWebAccessibilityIfNeeded(const AXElementRef& element)
{
    const auto pid = element->processID();
    if (!pid || webAccessibilityRequested().contains(*pid))
        return;
    // Inserted before the question is asked, so an application that fails to answer is not asked
    // again at each read.
    webAccessibilityRequested().insert(*pid);
    qint32 error = AXError::success;
    const auto on = element->manualAccessibility(&error);
    // Written only after a read without error, and not when the setting is already on. A
    // successful read that gives no value counts as off.
    if (error == AXError::success && on != std::optional<bool>(true))
        element->setManualAccessibility(true);
}

// Returns the element that gave the text, which may be an ancestor of the one passed in.
// Replacements must go to that returned element, since the context's range refers to its text.
ReaderResult<TypingContextPair> FocusedAppReader::resolveTypingContext(const AXElementRef& element) const
{
    AXElementRef current = element;
    for (int i = 0; i < maxResolveDepth && current; ++i) {
        // A password field is never read, nor is the climb allowed past it.
        if (isSecureTextElement(current))
            break;
        if (auto context = readTypingContext(current))
            return TypingContextPair{*context, current};
        current = current->parent();
    }
    // A password field, a climb that ran out of parents and one that reached the depth limit all
    // end here with the same error.
    return FocusedAppReaderError::notTextField();
}

// The preferred strategy moves to the front and the others keep their order: selectedText gives
// selectedText, axValue, parameterizedString.
QList<ReadStrategy> FocusedAppReader::readStrategyOrder(std::optional<ReadStrategy> preferred)
{
    QList<ReadStrategy> order{ReadStrategy::axValue, ReadStrategy::parameterizedString, ReadStrategy::selectedText};
    if (preferred) {
        order.removeOne(*preferred);
        order.prepend(*preferred);
    }
    return order;
}

// If the process or its application is unknown, the profile lookup is still made, with an empty
// bundle id.
std::optional<ReadStrategy> FocusedAppReader::preferredReadStrategy(const AXElementRef& element) const
{
    QString bundleID;
    if (const auto pid = element->processID())
        if (const auto app = m_workspace.runningApplication(*pid))
            bundleID = app->bundleIdentifier;
    if (const auto profile = AppProfile::profile(bundleID))
        return profile->preferredReadStrategy;
    return std::nullopt;
}

// The first strategy that returns a context wins, even if the text in it is empty; only nullopt
// moves on to the next.
std::optional<TypingContext> FocusedAppReader::readTypingContext(const AXElementRef& element) const
{
    for (const ReadStrategy strategy : readStrategyOrder(preferredReadStrategy(element))) {
        std::optional<TypingContext> context;
        switch (strategy) {
        case ReadStrategy::axValue: context = readViaValue(element); break;
        case ReadStrategy::parameterizedString: context = readViaParameterizedString(element); break;
        case ReadStrategy::selectedText: context = readViaSelectedText(element); break;
        }
        if (context)
            return context;
    }
    return std::nullopt;
}

// An empty value counts as a failure so that the other strategies get a turn. Without a readable
// selection the caret is assumed at the end: "hello" gives {5, 0}.
std::optional<TypingContext> FocusedAppReader::readViaValue(const AXElementRef& element) const
{
    const auto value = element->value();
    if (!value || value->isEmpty())
        return std::nullopt;
    return contextOf(*value, readSelectedRange(element).value_or(TextRange{value->size(), 0}));
}

// Reads a window of at most contextWindow units that ends at the caret or selection start, not the
// whole document. The returned range is relative to that window.
std::optional<TypingContext> FocusedAppReader::readViaParameterizedString(const AXElementRef& element) const
{
    const qint64 count = readNumberOfCharacters(element);
    const auto selection = readSelectedRange(element);

    if (count <= 0 && !selection) {
        // Neither a count nor a range: the selection itself, else probe from the document start.
        if (auto selected = readViaSelectedText(element); selected && !selected->selectedText().isEmpty())
            return selected;
        // Goes from long to short until a request returns text, each capped at contextWindow. The
        // caret is then assumed at the end of what came back.
        for (const qint64 probe : {4096, 2048, 1024, 512, 256, 128, 64, 16, 1}) {
            const auto text = stringForRange(element, 0, std::min(probe, contextWindow));
            if (text && !text->isEmpty())
                return TypingContext{*text, {text->size(), 0}};
        }
        return std::nullopt;
    }

    // The window's end: the selection's start if known, else the end of the document. With no
    // count the selection must exist, because the branch above has returned otherwise.
    const qint64 anchor = count > 0 ? (selection ? selection->location : count) : selection->location;
    // Nothing lies before the caret. This is an empty context, not a failure, so no further
    // strategy is tried.
    if (anchor <= 0)
        return TypingContext{};
    // With an anchor of 700 and a window of 512, this reads 512 units from 188, and the caret
    // lands at 700 - 188 = 512 in the text.
    const qint64 width = std::min(anchor, contextWindow);
    const qint64 start = anchor - width;
    const auto text = stringForRange(element, start, width);
    if (!text)
        return std::nullopt;
    const qint64 size = text->size();
    if (selection && selection->length > 0) {
        // Both bounds are document positions; subtracting `start` makes them positions in the text
        // that was read.
        const qint64 lo = std::max(selection->location, start);
        const qint64 hi = std::min(selection->location + selection->length, start + size);
        if (lo < hi)
            return TypingContext{*text, {lo - start, hi - lo}};
        return TypingContext{*text, {std::min(size, std::max<qint64>(0, selection->location - start)), 0}};
    }
    // Cut to the size because an element may return less than asked: a caret at 512 becomes 500 if
    // 500 units came back.
    return TypingContext{*text, {std::min(size, std::max<qint64>(0, anchor - start)), 0}};
}

// A non-empty selection becomes the entire context, fully selected, with nothing known around it.
// An empty one is accepted only if a range or a positive count shows that the element holds text.
std::optional<TypingContext> FocusedAppReader::readViaSelectedText(const AXElementRef& element) const
{
    const auto selected = element->selectedText();
    if (!selected)
        return std::nullopt;
    if (!selected->isEmpty())
        return TypingContext{*selected, {0, selected->size()}};
    const auto range = readSelectedRange(element);
    if (!range && readNumberOfCharacters(element) <= 0)
        return std::nullopt;
    return contextOf(QString(), range.value_or(TextRange{}));
}

std::optional<QString> FocusedAppReader::stringForRange(const AXElementRef& element, qint64 start, qint64 length)
{
    return element->stringForRange({start, length});
}

std::optional<TextRange> FocusedAppReader::readSelectedRange(const AXElementRef& element)
{
    const auto range = element->selectedTextRange();
    if (!range)
        return std::nullopt;
    return normalized(*range);
}

// Here 0 means unknown as well as empty; documentCharacterCount keeps the two apart.
qint64 FocusedAppReader::readNumberOfCharacters(const AXElementRef& element)
{
    return element->numberOfCharacters().value_or(0);
}

// Gives an empty string both when nothing is selected and when the read fails.
QString FocusedAppReader::liveSelectedPlainText(const AXElementRef& element) const
{
    return element->selectedText().value_or(QString());
}

// Returns the complete text or nothing, never a window, by checking each source against the
// reported character count.
std::optional<TypingContext> FocusedAppReader::readWholeFieldText(const AXElementRef& element) const
{
    const auto selection = readSelectedRange(element);
    const qint64 count = readNumberOfCharacters(element);
    const auto value = element->value();
    // A value whose size disagrees with a known count is not taken as whole: 300 units against a
    // count of 1000 falls through to the ranged read.
    if (value && (count <= 0 || count == value->size()))
        return contextOf(*value, selection.value_or(TextRange{value->size(), 0}));
    if (count >= 1 && count <= maxWholeFieldUnits) {
        const auto text = stringForRange(element, 0, count);
        // A shorter answer means the text was cut, so it is refused.
        if (text && text->size() == count)
            return contextOf(*text, selection.value_or(TextRange{count, 0}));
    }
    return std::nullopt;
}

bool FocusedAppReader::isSecureTextElement(const AXElementRef& element)
{
    return element && element->subrole() == AXNames::secureTextFieldSubrole.toString();
}
