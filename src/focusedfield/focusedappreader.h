#pragma once

#include "platform/accessibility.h"
#include "focusedfield/focusedappreadererror.h"
#include "prediction/typingcontext.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "settings/appprofile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

class Accessibility;
class KeyEventPoster;
class Workspace;

// A typing context and the element it was read from.
struct TypingContextPair
{
    TypingContext context;
    AXElementRef element;
};

// The outcome of an operation that can fail with a FocusedAppReaderError.
template <class T>
using ReaderResult = std::variant<T, FocusedAppReaderError>;

// Reads the text around the caret of the field the user types into in another application,
// and writes text back into it (by selecting and setting text, rewriting the value, or a
// paste). Applications differ in what they expose, so reading tries several candidate
// elements, climbs from a non-text element towards its ancestors, and tries several read
// strategies in an order the application's profile can change.
//
// One reader exists; the typing controller owns it and calls it on the main thread. Every
// range is in UTF-16 units. An element of this process is never a target.
class FocusedAppReader : public QObject
{
    Q_OBJECT
public:
    // The user's pasteboard as it was before the system's first own write.
    struct PasteboardBackup
    {
        QList<QList<std::pair<QString, QByteArray>>> items;

        [[nodiscard]] static PasteboardBackup capture(const Pasteboard& pasteboard);
        void restore(Pasteboard& pasteboard) const;
        friend bool operator==(const PasteboardBackup&, const PasteboardBackup&) = default;
    };

    explicit FocusedAppReader(QObject* parent = nullptr);
    ~FocusedAppReader() override;

    // --- Reading -----------------------------------------------------------------------------
    [[nodiscard]] ReaderResult<TypingContextPair> bestTypingContextPair();
    [[nodiscard]] ReaderResult<TypingContextPair> readTypingContextPair(qint32 fromApplicationPID);
    // The same read without waiting on the other application where it can be: while the focus
    // stays on the element the last read found, that element is read again in one go, and
    // `done` runs later on this thread. Otherwise (the first read of a field, or an element
    // that needs a climb or a windowed read) it reads as bestTypingContextPair does and calls
    // `done` before returning.
    void bestTypingContextPairAsync(std::function<void(ReaderResult<TypingContextPair>)> done);
    [[nodiscard]] QString liveSelectedPlainText(const AXElementRef& element) const;
    [[nodiscard]] std::optional<TypingContext> readWholeFieldText(const AXElementRef& element) const;
    [[nodiscard]] static bool isSecureTextElement(const AXElementRef& element);

    // --- Writing -----------------------------------------------------------------------------
    // Replaces the context's selection (or inserts at its caret) with `replacement`.
    std::optional<FocusedAppReaderError> replaceText(const AXElementRef& element, const TypingContext& context,
                                                     const QString& replacement);
    [[nodiscard]] ReaderResult<bool> replaceTextViaSelectedTextIfPossible(const AXElementRef& element,
                                                                          const TypingContext& context,
                                                                          const QString& replacement);
    std::optional<FocusedAppReaderError> replaceTextPlainTextOnly(const AXElementRef& element,
                                                                  const TypingContext& context,
                                                                  const QString& replacement);
    bool insertPlainTextAtCaretVerified(const AXElementRef& element, const QString& text);
    bool replacePartialWordAtCaret(const AXElementRef& element, const QString& partial, const QString& replacement);
    [[nodiscard]] static bool isSafeFullDocumentValueContext(const AXElementRef& element, const TypingContext& context);
    [[nodiscard]] static std::optional<qint64> documentCharacterCount(const AXElementRef& element);

    // The paste paths: Command-V (Command-Shift-V into a terminal) to a process (or the session),
    // and the owned-pasteboard steps.
    void synthesizeCommandV(std::optional<qint32> targetPID);
    // Puts `items` on the pasteboard for a paste, keeping the user's contents for the restore.
    // Returns false (with the user's contents already back) when the write failed.
    bool writeOwnedPasteboard(Pasteboard& pasteboard, const QList<PasteboardItem>& items);
    void scheduleOwnedPasteboardRestore(Pasteboard& pasteboard, std::chrono::milliseconds after);
    void finishOwnedPasteboardRestore(Pasteboard& pasteboard);

    // --- State -------------------------------------------------------------------------------
    qint64 contextWindow = 512;
    std::optional<qint32> lastActivatedNonHostAppPID;
    [[nodiscard]] const std::optional<PasteboardBackup>& ownedPasteboardBackup() const { return m_backup; }
    [[nodiscard]] qint64 ownedPasteboardChangeCount() const { return m_ownedChangeCount; }
    [[nodiscard]] qint64 ownedPasteboardRestoreGeneration() const { return m_restoreGeneration; }

    [[nodiscard]] static QList<ReadStrategy> readStrategyOrder(std::optional<ReadStrategy> preferred);
    // Forgets which processes had their web accessibility switched on (process-wide).
    static void resetWebAccessibilityRequestsForTesting();

private:
    // Offers each candidate focus root, best first, until `take` accepts one; each is looked
    // up only when the ones before it were refused (every lookup costs round trips).
    void offerTypingFocusRoots(qint32 ownPID, const std::function<bool(const AXElementRef&)>& take);
    void enableWebAccessibilityIfNeeded(const AXElementRef& element);
    [[nodiscard]] std::optional<ReadStrategy> preferredReadStrategy(const AXElementRef& element) const;
    [[nodiscard]] ReaderResult<TypingContextPair> resolveTypingContext(const AXElementRef& element) const;
    [[nodiscard]] std::optional<TypingContext> readTypingContext(const AXElementRef& element) const;
    [[nodiscard]] std::optional<TypingContext> readViaValue(const AXElementRef& element) const;
    [[nodiscard]] std::optional<TypingContext> readViaParameterizedString(const AXElementRef& element) const;
    [[nodiscard]] std::optional<TypingContext> readViaSelectedText(const AXElementRef& element) const;
    [[nodiscard]] static std::optional<QString> stringForRange(const AXElementRef& element, qint64 start, qint64 length);
    [[nodiscard]] static std::optional<TextRange> readSelectedRange(const AXElementRef& element);
    [[nodiscard]] static TypingContext contextOf(const QString& text, TextRange selection)
    {
        return {text, {selection.location, selection.length}};
    }
    [[nodiscard]] static qint64 readNumberOfCharacters(const AXElementRef& element);
    [[nodiscard]] static std::optional<TypingContext> readViaValueAttributeStatic(const AXElementRef& element);

    bool tryReplaceViaRichPaste(const AXElementRef& element, const TypingContext& context, TextRange replaceRange,
                                const QString& replacement);
    [[nodiscard]] static TextRange replaceRange(const TypingContext& context);

    Accessibility& m_ax;
    Workspace& m_workspace;
    const Log m_syncKeyPostLog{u"CGKeyPost"};
    std::optional<PasteboardBackup> m_backup;
    // The focused element the last read found as it was, when its whole value could be read.
    AXElementRef m_wholeValueElement;
    qint64 m_ownedChangeCount = -1;
    qint64 m_restoreGeneration = 0;
};
