#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <optional>

class SettingsWindowCoordinator;
class QWidget;

// The settings window: a normal window (title bar, close button, resizable down to 640 x 360,
// its pages scroll) that opens over the hub, attached to it, at a requested settings page. It
// goes away on its close button, on Escape, on a click into the hub (unless that click only
// brought the application to the front) and when the hub closes; it is only hidden, and the
// next show reuses it. Placed by the rule for our windows (OwnWindowPlacement). Main thread only.
class SettingsPanelWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize defaultContentSize{1040, 720};
    static constexpr QSize minimumContentSize{640, 360};
    // A click on the hub this soon after the application became active only activated it.
    static constexpr std::chrono::milliseconds activationClickGrace{400};

    // Where the panel goes: its content size and the rectangle it is centred on.
    struct Placement
    {
        QSize size;
        std::optional<QRect> centredOn; // none: the window places itself
    };
    // `anchorContent` and `anchorFrame` describe a visible anchor (none when there is no
    // visible anchor); `anchorScreen` and `mainScreen` are the screens' available areas.
    [[nodiscard]] static Placement placement(std::optional<QRect> anchorContent, std::optional<QRect> anchorFrame,
                                             std::optional<QRect> anchorScreen, std::optional<QRect> mainScreen);

    // `makeContent` builds the settings view over the coordinator (none: an empty panel).
    explicit SettingsPanelWindowController(std::function<QWidget*(SettingsWindowCoordinator&)> makeContent = {},
                                           QObject* parent = nullptr);
    ~SettingsPanelWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] SettingsWindowCoordinator& coordinator() { return *m_coordinator; }
    [[nodiscard]] QWidget* anchorWindow() const { return m_anchor; }

    void show(const std::optional<QString>& category, QWidget* centredOver);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFixedSizeAndCenter(QWidget* anchor);
    void attach(QWidget* anchor);
    void setClickMonitor(bool on);

    SettingsWindowCoordinator* m_coordinator;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_anchor;
    bool m_clickMonitor = false;
    std::chrono::nanoseconds m_lastActivation{0};
};
