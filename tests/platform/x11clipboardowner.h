#pragma once

#include <memory>

// A second X client that takes the CLIPBOARD selection, as another application's copy does.
// Kept apart so Xlib's macros stay out of the test files.
class X11ClipboardOwner
{
public:
    // Connects to $DISPLAY; null when that fails.
    static std::unique_ptr<X11ClipboardOwner> connect();
    ~X11ClipboardOwner();

    void takeClipboard();

private:
    X11ClipboardOwner() = default;
    struct Private;
    std::unique_ptr<Private> d;
};
