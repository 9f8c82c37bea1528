#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Timer;

// Types a long text a few characters per turn of the event loop: each character goes out as
// its own key events, and typing thousands of them in one go held the keyboard (and a quit)
// for as long as the other application took to take them. A new text, or stop(), ends the one
// still going out.
class PacedTextTyping : public QObject
{
    Q_OBJECT
public:
    using TypePart = std::function<void(const QString& part)>;

    explicit PacedTextTyping(QObject* parent = nullptr);
    ~PacedTextTyping() override;

    // Types `text` in parts of `perTurn` user-perceived characters, one part now and one every
    // `gap` after.
    void start(const QString& text, int perTurn, std::chrono::milliseconds gap, TypePart type);
    // Runs `finished` after the last part of the text going out (not when it is stopped).
    void whenFinished(std::function<void()> finished) { m_finished = std::move(finished); }
    void stop();
    [[nodiscard]] bool isTyping() const { return !m_rest.isEmpty(); }

private:
    void typeNextPart();

    QString m_rest;
    int m_perTurn = 1;
    std::chrono::milliseconds m_gap{0};
    TypePart m_type;
    std::function<void()> m_finished;
    std::unique_ptr<Timer> m_timer;
};
