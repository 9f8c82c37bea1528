// Dwell clicking's sampling, registry and hit resolution.

#include "dwell/dwellcontroller.h"

#include "dwell/dwellcontroller_p.h"
#include "dwell/dwellscreens.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/eventtaps.h"
#include "platform/inputeventposter.h"
#include "platform/service.h"
#include "settings/userpreferences.h"

#include <algorithm>

using namespace DwellGeometry;

// Lists the windows whose targets can be dwelt on. The indicator is absent because ownWindowAt
// looks through it; any other own window is treated by resolveHit like the plain screen.
bool DwellWindowID::isSurface(const QString& identifier)
{
    return identifier == keyboard || identifier == puck || identifier == emoji || identifier == menu
           || identifier == panelEditor;
}

const Log& DwellLogs::scroll()
{
    // Made on first use, so it can be called at any time without depending on the order of static
    // initialisation.
    static const Log log(u"dwell-scroll");
    return log;
}

const Log& DwellLogs::move()
{
    static const Log log(u"dwell-move");
    return log;
}

const Log& DwellLogs::action()
{
    static const Log log(u"dwell-action");
    return log;
}

// Sampling does not begin here; it waits for applyPreferences or applyEnabledState.
DwellController::DwellController(UserPreferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(&preferences)
{
}

DwellController::~DwellController()
{
    // Otherwise a drag in progress would leave the mouse button down after the controller is gone.
    releaseHeldButton();
}

bool DwellController::enabled() const
{
    return m_preferences && m_preferences->dwellEnabled();
}

bool DwellController::isSampling() const
{
    // The timer's existence is the running state: startMonitors creates it and stopMonitors
    // destroys it.
    return m_tick != nullptr;
}

// Monotonic time, so a change of the wall clock can neither complete nor delay a dwell.
double DwellController::nowSeconds() const
{
    return std::chrono::duration<double>(platform::service<Clock>().monotonic()).count();
}

// Gives none when no event taps are installed or they report no position. The result is in the
// coordinates used throughout this class, where y grows upward; anything handed back to the
// platform goes through toPlatform.
std::optional<QPointF> DwellController::mouseLocation() const
{
    if (!platform::isInstalled<EventTaps>())
        return std::nullopt;
    const auto position = platform::service<EventTaps>().pointerPosition();
    if (!position)
        return std::nullopt;
    return DwellScreens::fromPlatform(*position);
}

// Brings the engine, the published state and the timers in line with the preferences. Calling it
// again while enabled is harmless, as startMonitors keeps a running timer.
void DwellController::applyPreferences()
{
    if (!m_preferences)
        return;
    m_engine.config = m_preferences->dwellEngineConfig();
    if (!m_engine.config.enabled)
        m_engine.resetDwell();
    if (m_preferences->dwellEnabled()) {
        if (m_preferences->dwellHideIndicators())
            hideIndicator();
    } else {
        publish(m_overlay, DwellOverlayState::hidden());
        publish(m_progress, 0.0);
        publish(m_activeTargetID, std::optional<QString>());
        // Forgets the last pointer, so the first sample after dwelling is turned on again is not
        // measured against an old position and taken for movement.
        m_hasPointerSample = false;
        m_pointerIsMoving = false;
    }
    applyEnabledState();
}

void DwellController::applyEnabledState()
{
    if (enabled()) {
        startMonitors();
        return;
    }
    stopMonitors();
    m_engine.lastFirePoint.reset();
    m_engine.awaitingPostActionMove = false;
    m_engine.resetDwell();
    // An empty gate has no anchor, so the pointer must rest for the full settle time again after
    // dwelling is turned back on.
    m_settleGate = {};
    closeMenu();
    publish(m_progress, 0.0);
    publish(m_activeTargetID, std::optional<QString>());
    // A button held for a drag is let go where the pointer is, not left down.
    releaseHeldButton();
    endPanelMove();
    m_panelMoveGate = {};
}

void DwellController::startMonitors()
{
    if (m_tick)
        return;
    m_tick = platform::service<Clock>().createTimer(this);
    connect(m_tick.get(), &Timer::timeout, this, [this] {
        // Tested on every tick because the preference may change before applyPreferences is
        // called.
        if (enabled())
            sampleNow();
    });
    m_tick->start(tickInterval);
}

void DwellController::stopMonitors()
{
    m_tick.reset();
    m_driveTimer.reset();
    stopEscapeMonitors();
}

void DwellController::sampleNow()
{
    // Without a position the sample is dropped, and the engine and published state stay as they
    // were.
    if (const auto point = mouseLocation())
        ingestPointer(*point, nowSeconds());
}

// One sample from start to end: refresh the settings, note movement, check whether the pointer
// rests, work out what is under it, and let the engine decide. The hover calls use this path as
// well as the timer, so samples may come closer together than tickInterval.
void DwellController::ingestPointer(QPointF point, double now)
{
    if (m_preferences) {
        m_engine.config = m_preferences->dwellEngineConfig();
        if (!m_engine.config.enabled)
            m_engine.resetDwell();
    }
    if (m_hasPointerSample) {
        // Compares with the previous sample, so this must come before m_pointer is published
        // below. It is a distance per sample, not a speed.
        m_pointerIsMoving = distance(m_pointer, point) > movingDistance;
        if (m_pointerIsMoving)
            hideIndicator();
    }
    m_hasPointerSample = true;
    publish(m_pointer, point);
    // While a button is held for a drag, each sample is also posted as a mouse move.
    if (m_isDragging && platform::isInstalled<InputEventPoster>())
        platform::service<InputEventPoster>().postMouseMove(DwellScreens::toPlatform(point));

    bool settled = false;
    // Leaving the radius moves the anchor and restarts the rest; trembling inside it does not. A
    // rest begun at 10.0 s counts as settled from 10.0 + settleSeconds on, so the sample that sets
    // the anchor is not settled.
    if (!m_settleGate.anchor || distance(*m_settleGate.anchor, point) > settleRadius) {
        m_settleGate.anchor = point;
        m_settleGate.restingSince = now;
    } else {
        settled = now - m_settleGate.restingSince >= settleSeconds;
    }

    DwellEngineEvent event;
    if (m_panelMoveGate.isMoving) {
        if (const auto frame = m_panelMoveWindow ? m_panelMoveWindow->frame() : std::nullopt) {
            // Works from the positions at the start of the move, not from the last sample. With
            // the mouse then at (100, 100) and the panel at (40, 60), a pointer at (130, 90) gives
            // (70, 50). Clamping at a screen edge therefore leaves no lasting offset when the
            // pointer comes back.
            const QPointF origin = point - m_panelMoveMouseAnchor + m_panelMoveOriginAnchor;
            m_panelMoveWindow->moveOrigin(clampPanelOrigin(origin, frame->size(), visibleFrames()));
        } else {
            endPanelMove();
        }
        DwellHit hit = DwellHit::none();
        // Tested again because the branch above may just have ended the move.
        if (m_panelMoveGate.isMoving) {
            // A pointer that travels keeps pulling the anchor along and offers no target; one that
            // stays near it offers the drop, so dwelling in place puts the panel down.
            if (distance(point, m_panelMoveGate.settleAnchor) > settleRadius)
                m_panelMoveGate.settleAnchor = point;
            else
                hit = DwellHit::key(DwellTargetID::panelMoveDrop);
        }
        if (!settled)
            hit = DwellHit::none();
        event = m_engine.pointerMoved(point, hit, now);
    } else {
        // An unsettled pointer hits nothing, so passing over a key does not charge it, and the
        // walk through the window stack is skipped.
        const DwellHit hit = settled ? resolveHit(point) : DwellHit::none();
        // The gate can alter the resolved hit before the engine sees it, which is why the log
        // below records both forms.
        const DwellHit gated = m_panelMoveGate.armed(hit, point, isPanelMoveArmed());
        if (hit.isTarget(DwellTargetID::headerMove) || gated.isTarget(DwellTargetID::headerMove))
            DwellLogs::move().debug(u"header sample settled=%1 resolved=%2 gated=%3 disarmed=%4",
                                    {pub(settled), pub(hit.logForm()), pub(gated.logForm()),
                                     pub(m_panelMoveGate.headerDisarmed)});
        event = m_engine.pointerMoved(point, gated, now);
    }
    emitEvent(event);
}

std::optional<DwellCorner> DwellController::corner(QPointF p) const
{
    if (!m_preferences)
        return std::nullopt;
    const auto screen = DwellScreens::containing(p);
    if (!screen)
        return std::nullopt;
    const QRectF f = screen->frame;
    // The corner zone is a square with sides of cornerZone, edges included: the point must lie in
    // a side band and in a top or bottom band. Top is the large y.
    const bool left = p.x() <= minX(f) + cornerZone, right = p.x() >= maxX(f) - cornerZone;
    const bool top = p.y() >= maxY(f) - cornerZone, bottom = p.y() <= minY(f) + cornerZone;
    std::optional<DwellCorner> c;
    if (top && left)
        c = DwellCorner::topLeft;
    else if (top && right)
        c = DwellCorner::topRight;
    else if (bottom && left)
        c = DwellCorner::bottomLeft;
    else if (bottom && right)
        c = DwellCorner::bottomRight;
    // A corner with no action assigned is reported as no corner, so whatever lies under it can
    // still be hit.
    if (c && m_preferences->dwellCornerAction(*c) == DwellCornerAction::none)
        return std::nullopt;
    return c;
}

std::optional<QString> DwellController::ownWindowAt(QPointF point) const
{
    if (!platform::isInstalled<EventTaps>())
        return std::nullopt;
    const QList<StackedWindow> stack =
        platform::service<EventTaps>().windowsAt(DwellScreens::toPlatform(point), windowWalkLimit);
    for (const StackedWindow& window : stack) {
        // A window of another program ends the walk, because own windows further down the list are
        // covered by it at this point.
        if (!window.isOwn)
            return std::nullopt;
        // The indicator is drawn at the pointer and would otherwise hide every target from the
        // walk; windows that ignore the mouse are passed over too.
        if (window.identifier == DwellWindowID::indicator || window.ignoresMouse)
            continue;
        return window.identifier;
    }
    return std::nullopt;
}

DwellFrames DwellController::liveFrames(const QString& windowIdentifier) const
{
    return m_frames ? m_frames->liveFrames(windowIdentifier) : DwellFrames{};
}

// Corners come first, even over a menu. While a menu is open, other surfaces and the screen give
// no hit, which leaves the corners and the menu's own targets.
DwellHit DwellController::resolveHit(QPointF point) const
{
    if (const auto c = corner(point))
        return DwellHit::cornerHit(*c);
    const bool menuOpen = m_overlay.isMenu();
    const auto window = ownWindowAt(point);
    if (window && DwellWindowID::isSurface(*window)) {
        if (menuOpen && *window != DwellWindowID::menu)
            return DwellHit::none();
        const DwellFrames frames = liveFrames(*window);
        // With no frames reported for the window, the target hovered most recently stands in,
        // taking its role from the registry.
        if (frames.isEmpty()) {
            if (!m_hoverOrder.isEmpty()) {
                const QString& id = m_hoverOrder.last();
                if (const auto it = m_hoverTargets.constFind(id); it != m_hoverTargets.cend())
                    return it->role == DwellTargetRole::panel ? DwellHit::panel(id) : DwellHit::key(id);
            }
            return DwellHit::none();
        }
        if (platform::isInstalled<Environment>()
            && platform::service<Environment>().value(QStringLiteral("MURNAVEL_DWELL_FRAME_DUMP"))) {
            // Sorts a copy, so the dump does not change the order of the frames passed to the
            // resolver below.
            DwellFrames largest = frames;
            std::stable_sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) {
                return a.second.rect.width() * a.second.rect.height() > b.second.rect.width() * b.second.rect.height();
            });
            QStringList parts;
            for (qsizetype i = 0; i < std::min<qsizetype>(6, largest.size()); ++i)
                parts.append(DwellTargetID::logForm(largest[i].first) + u'=' + text(largest[i].second.rect));
            DwellLogs::move().debug(u"frames at %1: %2", {pub(text(point)), pub(parts.join(u" | "))});
        }
        return DwellHitResolver::resolve(point, true, frames);
    }
    // Reached over other programs, the bare desktop and own windows that are not surfaces; all of
    // them count as the screen.
    return menuOpen ? DwellHit::none() : DwellHit::screen();
}

// Finds the target's frame solely when the surface under the point holds it; a target in another
// window gives none.
std::optional<QRectF> DwellController::frame(const QString& id, QPointF point) const
{
    const auto window = ownWindowAt(point);
    if (!window || !DwellWindowID::isSurface(*window))
        return std::nullopt;
    for (const auto& [frameID, frame] : liveFrames(*window))
        if (frameID == id)
            return frame.rect;
    return std::nullopt;
}

void DwellController::registerTarget(const QString& id, DwellTargetRole role, std::function<void()> fire)
{
    // Registering an id again replaces its role and action. The hover order is untouched, so
    // registering alone does not make a target hovered.
    m_hoverTargets.insert(id, {role, std::move(fire)});
}

void DwellController::setHover(const QString& id, DwellTargetRole role, std::function<void()> fire)
{
    m_hoverTargets.insert(id, {role, std::move(fire)});
    // Removing before appending keeps each id in the list once with the latest last: hovering a in
    // [a, b] gives [b, a].
    m_hoverOrder.removeAll(id);
    m_hoverOrder.append(id);
    if (enabled())
        sampleNow();
}

void DwellController::clearHover(const QString& id)
{
    // The target stays registered and can be hovered again; unregister removes it for good.
    m_hoverOrder.removeAll(id);
    // Only the loss of the target now charging calls for a fresh sample, as other targets have no
    // progress on show.
    if (m_activeTargetID == id && enabled())
        sampleNow();
}

void DwellController::unregister(const QString& id)
{
    m_hoverTargets.remove(id);
    m_hoverOrder.removeAll(id);
    if (m_activeTargetID == id && enabled())
        sampleNow();
}

void DwellController::hideIndicator()
{
    // The overlay holds one state, so the test keeps an open menu from being closed along with a
    // ring or corner display.
    if (m_overlay.isIndicator())
        publish(m_overlay, DwellOverlayState::hidden());
}

void DwellController::emitEvent(const DwellEngineEvent& event)
{
    switch (event.kind) {
    case DwellEngineEvent::Kind::progress:
        publish(m_progress, event.progress);
        publish(m_activeTargetID, event.hit.targetID());
        updateTrackingOverlay(event.hit, event.progress);
        break;
    case DwellEngineEvent::Kind::fire: {
        const QPointF location = currentPointer();
        DwellLogs::action().info(u"dwell fired hit=%1", {pub(event.hit.logForm())});
        // The engine and the published state are put in order before perform runs, so the clean-up
        // cannot undo what the action itself publishes.
        m_engine.lastFirePoint = location;
        // With a tolerance of 0 the engine does not wait for the pointer to move away before the
        // next dwell.
        m_engine.awaitingPostActionMove = m_engine.config.postActionTolerance > 0;
        m_engine.resetDwell();
        publish(m_progress, 0.0);
        publish(m_activeTargetID, std::optional<QString>());
        hideIndicator();
        perform(event.hit, location);
        break;
    }
    case DwellEngineEvent::Kind::idle:
        publish(m_progress, 0.0);
        publish(m_activeTargetID, std::optional<QString>());
        hideIndicator();
        break;
    }
}

void DwellController::updateTrackingOverlay(const DwellHit& hit, double p)
{
    // A moving pointer shows no indicator even if the engine still reports progress.
    if (!m_preferences || m_preferences->dwellHideIndicators() || m_pointerIsMoving) {
        hideIndicator();
        return;
    }
    switch (hit.kind) {
    case DwellHit::Kind::corner:
        // An open menu stays open while a corner charges: the corner's click leaves it up.
        if (!m_overlay.isMenu())
            publish(m_overlay, DwellOverlayState::cornerState(hit.corner, p));
        return;
    // Needs no menu test, since resolveHit answers with the screen only when no menu is open.
    case DwellHit::Kind::screen: publish(m_overlay, DwellOverlayState::ring(p)); return;
    case DwellHit::Kind::none: hideIndicator(); return;
    case DwellHit::Kind::key:
    case DwellHit::Kind::panel:
        // Publishing a ring would replace the menu in the overlay, so targets get none while one
        // is open. Menu controls and the puck's restore target go without a ring at all times.
        if (DwellTargetID::isMenuControl(hit.id) || hit.id == DwellTargetID::puckRestore || m_overlay.isMenu()) {
            hideIndicator();
            return;
        }
        publish(m_overlay, DwellOverlayState::ring(p));
        return;
    }
}
