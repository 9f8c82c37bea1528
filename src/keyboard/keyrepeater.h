#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// Repeats a held key: after `initialDelay`, and only while the left mouse button is still
// down, runs the handler every `interval` until the button is released. Starting again
// replaces the running repeat. The key-repeat manager of the input layer implements it.
class KeyRepeater
{
public:
    virtual ~KeyRepeater() = default;
    virtual void start(std::chrono::milliseconds initialDelay, std::chrono::milliseconds interval,
                       std::function<void()> handler) = 0;
    virtual void stop() = 0;
};

// Makes the repeater of one key; `owner` is the key view, whose destruction ends its repeat.
using KeyRepeaterFactory = std::function<std::unique_ptr<KeyRepeater>(QObject* owner)>;
