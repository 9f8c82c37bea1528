/*
 * Takes a snapshot to build() and yields one plan whose outcome holds exactly one of three
 * alternatives, so a caller has to find out which one it has before reading an Insert field. The
 * two other public functions take plain values instead of a Context and return small results of
 * their own. All the functions are static and the types hold no shared state, so whatever a
 * decision needs has to arrive as an argument.
 */
#pragma once

#include <QString>

#include <optional>
#include <variant>

// How an accepted suggestion lands in another application's field: which partial word to
// delete, whether a space goes before it, how the space after it is added and by which
// channel the text travels. A pure function of a snapshot of the situation; the typing
// controller carries the plan out.
//
// Character counts here are user-perceived characters (grapheme clusters).
struct SuggestionInsertionPlan
{
    enum class Channel { axReplace, pasteWord, pasteWithSpaces, keystrokes };
    enum class TrailingSpace { none, immediateKeystroke, immediatePaste, immediateAX, immediateUnicode, deferred };

    struct Context
    {
        QString word;
        QString bundleID;
        QString localMirrorTail;
        // An absent optional is a different state from one holding an empty string, so test for a
        // value before reading these three.
        std::optional<QString> livePartial;
        std::optional<QString> localPartial;
        std::optional<QString> livePrecedingTail;
        bool flushedPendingSpaceBeforeNewSuggestion = false;
        bool reliableTrailingSeparator = false;
        bool localMirrorIsProvisional = false;
        bool isCorrection = false;
        bool caretPrecedesWhitespace = false;
    };

    struct Insert
    {
        QString word;
        std::optional<QString> partialToDelete;
        // Counts grapheme clusters, so it can be smaller than partialToDelete->size(), which
        // counts UTF-16 units: "e" plus a combining acute is 1 here and 2 there.
        int partialDeleteCount = 0;
        bool needsLeadingSpace = false;
        int leadingSpaceDeleteCount = 0;
        TrailingSpace trailingSpace = TrailingSpace::none;
        Channel preferredChannel = Channel::axReplace;
        quint32 prePasteDelayMicros = 0;
        bool isCorrection = false;
        friend bool operator==(const Insert&, const Insert&) = default;
    };

    struct SameWord
    {
        TrailingSpace trailingSpace = TrailingSpace::none;
        friend bool operator==(const SameWord&, const SameWord&) = default;
    };
    struct EmptyWord
    {
        friend bool operator==(const EmptyWord&, const EmptyWord&) = default;
    };
    using Outcome = std::variant<SameWord, Insert, EmptyWord>;

    struct LeadingSpaceAdjustment
    {
        int deleteCount = 0;
        bool needsLeadingSpace = false;
        friend bool operator==(const LeadingSpaceAdjustment&, const LeadingSpaceAdjustment&) = default;
    };

    struct ClipboardWordPackage
    {
        QString plainText;
        TrailingSpace trailingSpace = TrailingSpace::none;
        std::optional<QString> html;
        bool nbspAttached = false;
        friend bool operator==(const ClipboardWordPackage&, const ClipboardWordPackage&) = default;
    };

    // The explicit initializer matters: a default-constructed variant would hold its first
    // alternative, SameWord.
    Outcome outcome = EmptyWord{};

    [[nodiscard]] static SuggestionInsertionPlan build(const Context& context);
    // Two parameters are optional tails and a QString converts to an optional implicitly, so tails
    // passed in the wrong order still compile.
    [[nodiscard]] static LeadingSpaceAdjustment leadingSpaceAdjustment(int partialCharacterDeleteCount,
                                                                       const std::optional<QString>& livePrecedingTail,
                                                                       const QString& localMirrorTail,
                                                                       bool canDeleteExistingSpaces,
                                                                       const std::optional<QString>& rawLivePrecedingTailForExistenceCheck);
    [[nodiscard]] static ClipboardWordPackage clipboardWordPackage(const QString& word, TrailingSpace trailingSpace,
                                                                   bool attachNBSP);

    friend bool operator==(const SuggestionInsertionPlan&, const SuggestionInsertionPlan&) = default;

private:
    [[nodiscard]] static SuggestionInsertionPlan buildIgnoringFollowingWhitespace(const Context& context);
};
