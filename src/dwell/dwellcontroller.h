#pragma once

#include "dwell/dwellengine.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class EventTapHandle;
class Timer;
class UserPreferences;

// The application's own window identifiers that dwell knows.
namespace DwellWindowID {
inline const QString keyboard = QStringLiteral("murnavel.keyboard");
inline const QString puck = QStringLiteral("murnavel.puck");
inline const QString emoji = QStringLiteral("murnavel.emoji");
inline const QString menu = QStringLiteral("murnavel.dwell.menu");
inline const QString indicator = QStringLiteral("murnavel.dwell.indicator");
inline const QString panelEditor = QStringLiteral("murnavel.panelEditor");
// Own windows whose targets dwell acts on (the indicator is never one).
[[nodiscard]] bool isSurface(const QString& identifier);
} // namespace DwellWindowID

// The views' side of the registry: the live screen frames (y-up) of the dwell targets an own
// window shows, clipped to what each target shows, in a stable order.
class DwellTargetFrames
{
public:
    virtual ~DwellTargetFrames() = default;
    [[nodiscard]] virtual DwellFrames liveFrames(const QString& windowIdentifier) const = 0;
};

// A panel window that dwell moves (y-up screen coordinates).
class DwellMovablePanel
{
public:
    virtual ~DwellMovablePanel() = default;
    // The window's frame; none once the window is gone.
    [[nodiscard]] virtual std::optional<QRectF> frame() const = 0;
    virtual void moveOrigin(QPointF origin) = 0;
};

// Runs dwell clicking: samples the pointer on the clock while dwell is on (nothing ticks while
// it is off), resolves what lies under it, feeds the engine, publishes the progress and the
// overlay state, and carries out fires: a target's own action, a synthetic click, a corner
// action, the scroll and options menus and moving a panel. Geometry is y-up; the platform's
// y-down points are flipped at the edge. Main thread only.
class DwellController : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tickInterval{30};
    static constexpr std::chrono::milliseconds driveInterval{16};
    static constexpr double settleSeconds = 0.12;
    static constexpr double settleRadius = 6;
    static constexpr double movingDistance = 2;
    static constexpr double cornerZone = 10;
    static constexpr double fireSlack = 4;
    static constexpr int windowWalkLimit = 12;

    explicit DwellController(UserPreferences& preferences, QObject* parent = nullptr);
    ~DwellController() override;

    // --- Published state (changed() follows every change) ------------------------------------
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] double progress(const QString& id) const { return m_activeTargetID == id ? m_progress : 0; }
    [[nodiscard]] const std::optional<QString>& activeTargetID() const { return m_activeTargetID; }
    [[nodiscard]] const DwellOverlayState& overlay() const { return m_overlay; }
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    [[nodiscard]] bool isMovingPanel() const { return m_isMovingPanel; }
    [[nodiscard]] QPointF pointer() const { return m_pointer; }
    [[nodiscard]] QRectF menuRect() const { return m_menuRect; }
    [[nodiscard]] DwellScrollHint scrollHint() const { return m_scrollHint; }
    [[nodiscard]] bool scrollExitArmed() const { return m_scrollExitArmed; }
    [[nodiscard]] const DwellEngine& engine() const { return m_engine; }
    [[nodiscard]] bool isSampling() const;

    // Called by the corner action hideShowKeyboard.
    std::function<void()> onHideShowKeyboard;
    void setTargetFrames(const DwellTargetFrames* frames) { m_frames = frames; }

    // Re-reads the dwell settings; starts or stops sampling.
    void applyPreferences();

    // --- Registry of own targets -------------------------------------------------------------
    // A target's view is shown: its role and action, without marking it hovered.
    void registerTarget(const QString& id, DwellTargetRole role, std::function<void()> fire);
    void setHover(const QString& id, DwellTargetRole role, std::function<void()> fire);
    void clearHover(const QString& id);
    void unregister(const QString& id);

    // --- Actions, menus, panel moving ---------------------------------------------------------
    void selectAction(DwellAction action);
    void closeMenu();
    void fireOptionsSelection(DwellAction action);
    [[nodiscard]] bool isPanelMoveArmed() const;
    void togglePanelMove(std::shared_ptr<DwellMovablePanel> panel);
    void endPanelMove();
    // Lets go of a button a dwell drag holds (at quit).
    void releaseHeldButton();

    // One pointer sample now (the tick's work; tests drive it through the clock).
    void sampleNow();

Q_SIGNALS:
    void changed();

private:
    struct HoverTarget
    {
        DwellTargetRole role = DwellTargetRole::key;
        std::function<void()> fire;
    };

    [[nodiscard]] bool enabled() const;
    [[nodiscard]] double nowSeconds() const;
    [[nodiscard]] std::optional<QPointF> mouseLocation() const;
    [[nodiscard]] QPointF currentPointer() const { return mouseLocation().value_or(m_pointer); }
    void applyEnabledState();
    void startMonitors();
    void stopMonitors();
    void ingestPointer(QPointF point, double now);
    [[nodiscard]] DwellHit resolveHit(QPointF point) const;
    [[nodiscard]] std::optional<DwellCorner> corner(QPointF point) const;
    // The first own window at the point that is not the indicator or click-through; none when
    // the walk meets another application's window first.
    [[nodiscard]] std::optional<QString> ownWindowAt(QPointF point) const;
    [[nodiscard]] DwellFrames liveFrames(const QString& windowIdentifier) const;
    [[nodiscard]] std::optional<QRectF> frame(const QString& id, QPointF point) const;
    void updateTrackingOverlay(const DwellHit& hit, double progress);
    void emitEvent(const DwellEngineEvent& event);
    void hideIndicator();

    // Actions (dwellcontrolleractions.cpp).
    void perform(const DwellHit& hit, QPointF point);
    void performScreenAction(DwellAction action, QPointF point, bool oneShot);
    void performCorner(DwellCornerAction action, QPointF point);
    void autoRevertIfNeeded(bool oneShot);
    bool postButton(int button, bool down, QPointF point);
    void postClick(int button, int count, QPointF point);
    // Menus (dwellcontrollermenus.cpp).
    void openScrollMenu(QPointF point);
    void openOptionsMenu(QPointF point);
    void startScrollDrive();
    void stepScrollDrive();
    void startEscapeMonitors();
    void stopEscapeMonitors();
    void onPressAnywhere(int button);
    [[nodiscard]] QRectF visibleFrame(QPointF point) const;
    [[nodiscard]] QList<QRectF> visibleFrames() const;
    void beginPanelMove(std::shared_ptr<DwellMovablePanel> panel);

    template <class T>
    void publish(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    QPointer<UserPreferences> m_preferences;
    const DwellTargetFrames* m_frames = nullptr;

    double m_progress = 0;
    std::optional<QString> m_activeTargetID;
    DwellOverlayState m_overlay;
    bool m_isDragging = false;
    bool m_isMovingPanel = false;
    QPointF m_pointer;
    QRectF m_menuRect;
    DwellScrollHint m_scrollHint;
    bool m_scrollExitArmed = false;

    DwellEngine m_engine;
    QHash<QString, HoverTarget> m_hoverTargets;
    QStringList m_hoverOrder;
    std::unique_ptr<Timer> m_tick;
    std::unique_ptr<Timer> m_driveTimer;
    std::unique_ptr<EventTapHandle> m_escapeMonitor;
    bool m_postingSynthetic = false;
    // Presses we posted, per button, that the desktop has not yet reported back.
    QHash<int, int> m_unreportedPresses;
    std::optional<QPointF> m_menuAnchor;
    bool m_hasPointerSample = false;
    bool m_pointerIsMoving = false;
    qint64 m_driveTickCount = 0;
    double m_scrollAccumX = 0;
    double m_scrollAccumY = 0;
    std::shared_ptr<DwellMovablePanel> m_panelMoveWindow;
    QPointF m_panelMoveMouseAnchor;
    QPointF m_panelMoveOriginAnchor;
    DwellPanelMoveGate m_panelMoveGate;
    DwellSettleGate m_settleGate;
};
