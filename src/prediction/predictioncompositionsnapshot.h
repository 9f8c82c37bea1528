#pragma once

#include <QString>

#include <optional>

// The typing controller's composition state, passed with every refresh.
struct PredictionCompositionSnapshot
{
    // A partial word is being typed at the caret and no deferred space follows it.
    bool isComposingWord = false;
    // A space the system still owes the field follows the caret (not yet in the text).
    bool hasPendingSpace = false;
    // The partial word at the end of the controller's local mirror
    // (TypingContext::trailingPartialWordRaw(mirror, 64)).
    std::optional<QString> localPartialWord;

    friend bool operator==(const PredictionCompositionSnapshot&, const PredictionCompositionSnapshot&) = default;
};
