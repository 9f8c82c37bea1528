#pragma once

#include "keyboard/chrome/chromegeometry.h"
#include "settings/designtokens.h"
#include "settings/themepreset.h"

#include <QAbstractButton>

class ChromeSession;
class HoverAnimator;

// What the dictation chip shows for the session's dictation and rewrite state.
struct DictationChipState
{
    QString label;
    QString icon;
    double iconOpacity = 0.85;
    bool enabled = true;
    double opacity = 1;
    friend bool operator==(const DictationChipState&, const DictationChipState&) = default;

    // Stalled, transcribing, listening or idle, in that order; disabled while a rewrite or a
    // transcription runs unless it is listening or stalled (cancelling must stay possible),
    // and while the dictation service is missing.
    [[nodiscard]] static DictationChipState of(const ChromeSession& session);
};

// The Dictate capsule pinned at the right of the AI chip row. A tap or a dwell ("ai-dictate")
// calls the session's dictationToggle().
class DictationChip final : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        ChromeGeometry::ChipMetrics metrics;
        DesignTokens::ThemePalette theme;
        KeyboardTypeface typeface = KeyboardTypeface::sfPro;
        bool reduceMotion = false;
        bool increaseContrast = false;
        bool scanHighlighted = false;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit DictationChip(QWidget* parent = nullptr);

    void setState(const DictationChipState& state, const Look& look);
    [[nodiscard]] const DictationChipState& state() const { return m_state; }
    [[nodiscard]] bool isHovered() const;
    [[nodiscard]] QSize sizeHint() const override;

    Q_INVOKABLE void dwellFire() { Q_EMIT dwellFired(); }

Q_SIGNALS:
    void dwellFired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    DictationChipState m_state;
    Look m_look;
    bool m_shown = false;   // a state has been set: an equal one changes nothing
    HoverAnimator* m_hover;
};
