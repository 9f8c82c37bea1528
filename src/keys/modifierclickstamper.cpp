/*
 * Decides which modifier flags a mouse event receives, remembering them per button from press to
 * release. Drags and releases consult only that record, not the latches or window position, so a
 * gesture that ends over an own window stays consistent.
 */
#include "keys/modifierclickstamper.h"

ModifierClickStamper::Decision ModifierClickStamper::decide(const GlobalMouseEvent& event,
                                                           const OwnWindowTest& isOverOwnWindow)
{
    using Type = GlobalMouseEvent::Type;
    const auto overOwn = [&] { return isOverOwnWindow && isOverOwnWindow(event.position); };
    switch (event.type) {
    case Type::press:
        if (latchedFlags == 0 || overOwn())
            return {};
        gestures.insert(event.button, latchedFlags);
        return {latchedFlags, false};
    case Type::drag:
        return {gestures.value(event.button, 0), false};
    case Type::release: {
        const auto it = gestures.constFind(event.button);
        if (it == gestures.constEnd())
            return {};
        // Copied out first, because erasing invalidates the iterator.
        const quint64 flags = *it;
        gestures.erase(it);
        return {flags, true};
    }
    case Type::scroll:
        if (latchedFlags == 0 || overOwn())
            return {};
        return {latchedFlags, false};
    default:
        return {};
    }
}
