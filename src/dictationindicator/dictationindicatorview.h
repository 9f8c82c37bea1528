#pragma once

#include "transcription/dictationfailure.h"
#include "vocabulary/learnednotice.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BusySpinner;
class QLabel;
class QHBoxLayout;
class NoticeButton;
class Timer;

// What the indicator draws, read from the dictation session.
struct DictationIndicatorSnapshot
{
    std::optional<DictationFailure> failure;
    std::optional<QString> failureTranscript;
    std::optional<LearnedNotice> learnedNotice;
    bool recording = false;
    bool sessionArmed = false;
    bool transcribing = false;
    float audioLevel = 0;
};

// The content of the floating dictation indicator: a dark capsule showing, first match wins,
// the failure pill (copy or sign in), the learned-correction pill (undo), a spinner while a
// finished recording is transcribed, or a live waveform. It starts and dismisses nothing: the
// session sets everything it shows; its buttons call the actions below. Main thread only.
class DictationIndicatorView : public QWidget
{
    Q_OBJECT
public:
    enum class Content { failure, learned, transcribing, waveform };

    static constexpr int capsulePaddingX = 12;
    static constexpr int capsulePaddingY = 8;
    static constexpr int shadowMargin = 8;   // room around the capsule for its shadow
    static constexpr int learnedColumnWidth = 260;
    static constexpr std::chrono::milliseconds redrawInterval{33};

    explicit DictationIndicatorView(int barCount = 5, QWidget* parent = nullptr);
    ~DictationIndicatorView() override;

    void setSnapshot(const DictationIndicatorSnapshot& snapshot);
    void setAccent(const QColor& accent);
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    // Sign-in exists in this build: an auth failure offers "Sign in" instead of "Copy".
    void setSignInConfigured(bool configured);

    // True when text went on the clipboard.
    std::function<bool()> copyFailureText;
    std::function<void()> undoLearnedNotice;
    std::function<void()> signIn;

    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] bool didCopy() const { return m_didCopy; }
    [[nodiscard]] QColor barColor() const { return m_barColor; }
    // The trailing button's title ("Copy", "Copied", "Sign in", "Undo"); none without one.
    [[nodiscard]] std::optional<QString> buttonTitle() const;
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] std::optional<QString> subtitleText() const;
    // The trailing button, for a test that clicks it; null without one.
    [[nodiscard]] QWidget* button() const;

    // Bar `index`'s height at `seconds` (since 1 January 2001) for `level` (0 to 1).
    [[nodiscard]] static double barHeight(double seconds, int index, double level);
    // The theme's accent kept visible on the dark capsule; white when it has no RGB form.
    [[nodiscard]] static QColor barColor(const QColor& accent);
    [[nodiscard]] static std::optional<QString> subtitle(const DictationFailure& failure,
                                                         const std::optional<QString>& transcript);
    // Seconds since 1 January 2001, 00:00 UTC, on the Clock.
    [[nodiscard]] static double referenceSeconds();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void clearRow();
    void updateRedrawTimer();
    void buildFailure(const DictationFailure& failure);
    void buildLearned(const LearnedNotice& notice);
    void buildTranscribing();
    void buildWaveform();
    void copyPressed();
    [[nodiscard]] double drawnLevel() const;
    [[nodiscard]] QRect capsuleRect() const;

    int m_barCount;
    DictationIndicatorSnapshot m_snapshot;
    Content m_content = Content::waveform;
    std::optional<QString> m_contentKey;
    bool m_didCopy = false;
    bool m_reduceMotion = false;
    bool m_signInConfigured = false;
    QColor m_barColor = Qt::white;

    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QWidget* m_bars = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    NoticeButton* m_button = nullptr;
    std::unique_ptr<Timer> m_redraw;

    // The level animation: from, to, and when the change began (monotonic).
    double m_levelFrom = 0;
    double m_levelTo = 0;
    std::chrono::nanoseconds m_levelChangedAt{0};
};
