#pragma once

#include <QList>

#include <chrono>
#include <mutex>
#include <utility>

// The key presses this process sends through XTest, so that the global key monitor can leave
// them out: the server records them like any other press, and each key the keyboard types
// would otherwise come back as an outside key press and refresh everything it touches again.
//
// Only key codes this process posted are kept, each until its press is recorded or for a
// second at most (a press the monitor never sees, as when RECORD is missing, must not hide a
// later real one).
class X11OwnKeyPresses
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds lifetime{1};

    // The one ledger the XTest poster and the workspace share.
    static X11OwnKeyPresses& shared();

    void notePosted(unsigned keyCode, TimePoint now = std::chrono::steady_clock::now());
    // Whether a recorded press of `keyCode` is one this process posted; true forgets it.
    [[nodiscard]] bool takeRecorded(unsigned keyCode, TimePoint now = std::chrono::steady_clock::now());

private:
    void dropExpired(TimePoint now);

    // Oldest first: presses are recorded in the order they were posted.
    QList<std::pair<unsigned, TimePoint>> m_pending;
    std::mutex m_lock;
};
