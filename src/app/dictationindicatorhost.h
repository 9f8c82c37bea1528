#pragma once

#include "app/shellhooks.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class ChromeSession;
class DictationIndicatorView;
class DictationSession;
class FloatingPanelWindow;
class UserPreferences;

// The floating panel of the dictation indicator: a frameless, never-focused window above
// everything that carries the indicator's view, sized to it and placed at the bottom centre of
// the screen under the pointer. The application delegate decides when it shows and whether it
// takes clicks (clicks pass through by default). Main thread only.
class DictationIndicatorPanelHost final : public DictationIndicatorHost
{
public:
    struct Screen
    {
        QRect frame;       // the whole screen
        QRect available;   // without panels and docks
    };

    static constexpr int bottomGap = 28;
    static constexpr QSize minimumSize{48, 30};

    // `chrome` gives the reduce-motion option and its changes.
    DictationIndicatorPanelHost(DictationSession& session, UserPreferences& preferences, ChromeSession& chrome);
    ~DictationIndicatorPanelHost() override;

    [[nodiscard]] bool isVisible() const override;
    void setIgnoresMouseEvents(bool ignores) override;
    void positionAtBottomCenter() override;
    void orderFront() override;
    void orderOut() override;

    [[nodiscard]] FloatingPanelWindow* panel() const { return m_panel.get(); }
    [[nodiscard]] DictationIndicatorView* view() const { return m_view; }
    [[nodiscard]] bool ignoresMouseEvents() const;

    // The panel's frame: the content's size (at least 48 x 30) centred on the available area
    // of the first screen whose frame holds the pointer (else the primary, else the first),
    // 28 above its bottom. None without screens.
    [[nodiscard]] static std::optional<QRect> placement(QSize fitting, const QList<Screen>& screens, int primaryIndex,
                                                        QPoint pointer);

private:
    void refresh();

    DictationSession& m_session;
    UserPreferences& m_preferences;
    ChromeSession& m_chrome;
    std::unique_ptr<FloatingPanelWindow> m_panel;
    DictationIndicatorView* m_view = nullptr;
};
