// What a completed dwell does: a target's action, a synthetic click, a corner action; the
// click type's changes; the scroll and options menus; moving a panel.

#include "dwell/dwellcontroller.h"

#include "dwell/dwellcontroller_p.h"
#include "dwell/dwellscreens.h"
#include "platform/clock.h"
#include "platform/eventtaps.h"
#include "platform/inputeventposter.h"
#include "platform/service.h"
#include "settings/rawenum.h"
#include "settings/userpreferences.h"

#include <cmath>

using namespace DwellGeometry;

namespace {

constexpr int leftButton = 0;
constexpr int rightButton = 1;

// Sets postingSynthetic for the length of a scope, on every path.
class PostingScope
{
public:
    explicit PostingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // The destructor writes false instead of restoring the earlier value, so two scopes must not
    // nest: the inner one would clear the flag while the outer one is still posting.
    ~PostingScope() { m_flag = false; }
    PostingScope(const PostingScope&) = delete;
    PostingScope& operator=(const PostingScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Carries out one fire. The hit was resolved earlier, so own targets are checked again at the
// point before anything runs. The click type then decides between the target's own callback and a
// synthetic click, which goes through performScreenAction. A corner uses its own configured action
// instead of the selected click type.
void DwellController::perform(const DwellHit& hit, QPointF point)
{
    if (m_panelMoveGate.isMoving) {
        endPanelMove(); // any fire during a move drops the panel
        return;
    }
    const DwellAction current = m_preferences ? m_preferences->dwellAction() : DwellAction::leftClick;
    switch (hit.kind) {
    case DwellHit::Kind::key:
    case DwellHit::Kind::panel: {
        // ownWindowAt gives none when another application's window lies on top, so a target that
        // has since been covered does not fire.
        const auto window = ownWindowAt(point);
        if (!window || !DwellWindowID::isSurface(*window)) {
            DwellLogs::action().info(u"fire dropped: no panel under pointer for %1", {pub(hit.logForm())});
            return;
        }
        // The frame is read afresh because the panel may have moved or the target gone. The slack
        // tolerates slight drift: with fireSlack 4, a target spanning x 100 to 150 still accepts a
        // pointer from 96 to 154.
        const auto rect = frame(hit.id, point);
        if (!rect || !contains(rect->adjusted(-fireSlack, -fireSlack, fireSlack, fireSlack), point)) {
            DwellLogs::action().info(u"fire dropped: pointer outside %1 rect", {pub(hit.logForm())});
            return;
        }
        // The bare panel surface is handled like the screen, with a synthetic click, before any
        // callback is looked up.
        if (hit.id == DwellTargetID::panelSurface) {
            performScreenAction(current, point, true);
            return;
        }
        const DwellPanelActivation plan = DwellPanelActivation::plan(current, hit.id);
        // This is a copy, so the callable stays alive even if running it removes the target from
        // the registry. An id without an entry gives an empty function, which the checks below
        // skip.
        const auto fire = m_hoverTargets.value(hit.id).fire;
        switch (plan.kind) {
        case DwellPanelActivation::Kind::activateTwice:
            DwellLogs::action().info(u"activating %1 twice for doubleClick", {pub(hit.logForm())});
            if (fire) {
                fire();
                fire();
            }
            // No synthetic click went out, so the one-shot revert that performScreenAction would
            // make has to be made here.
            autoRevertIfNeeded(true);
            break;
        case DwellPanelActivation::Kind::activate:
            // A plain activation leaves the selected click type as it is, since no revert follows.
            if (fire)
                fire();
            break;
        case DwellPanelActivation::Kind::inject: performScreenAction(plan.injected, point, true); break;
        }
        return;
    }
    case DwellHit::Kind::corner:
        performCorner(m_preferences ? m_preferences->dwellCornerAction(hit.corner) : DwellCornerAction::none, point);
        return;
    case DwellHit::Kind::none: return;
    case DwellHit::Kind::screen:
        if (const auto window = ownWindowAt(point); window && DwellWindowID::isSurface(*window))
            return; // a screen fire never clicks into an own panel
        performScreenAction(current, point, true);
        return;
    }
}

// Posts one press or release and returns whether it went out; without an installed poster it
// returns false. Only presses are counted, because the escape monitor that uses up the counts
// listens for presses alone.
bool DwellController::postButton(int button, bool down, QPointF point)
{
    if (!platform::isInstalled<InputEventPoster>())
        return false;
    const bool posted = platform::service<InputEventPoster>().postMouseButton(button, down, DwellScreens::toPlatform(point), 0);
    // The desktop reports our press later, once postingSynthetic is clear: count it so the
    // escape monitor does not take it for the user's.
    if (posted && down)
        ++m_unreportedPresses[button];
    return posted;
}

void DwellController::postClick(int button, int count, QPointF point)
{
    if (!platform::isInstalled<InputEventPoster>())
        return;
    // The clicks go out as one gesture, with nothing between them (see postButton for the count).
    if (platform::service<InputEventPoster>().postMouseClicks(button, count, DwellScreens::toPlatform(point), 0))
        m_unreportedPresses[button] += count;
}

// Performs a click type at a y-up point. oneShot affects only what happens to the selection
// afterwards: with true the click type may fall back to leftClick, with false it stays.
void DwellController::performScreenAction(DwellAction action, QPointF point, bool oneShot)
{
    DwellLogs::action().info(u"performing %1 oneShot=%2", {pub(toRaw(action)), pub(oneShot)});
    {
        PostingScope posting(m_postingSynthetic);
        switch (action) {
        case DwellAction::pause: break;
        case DwellAction::leftClick: postClick(leftButton, 1, point); break;
        case DwellAction::doubleClick: postClick(leftButton, 2, point); break;
        case DwellAction::rightClick: postClick(rightButton, 1, point); break;
        case DwellAction::dragDrop:
            // A drag takes two fires: the first presses and holds, the second releases. The revert
            // waits for the second, since going back to leftClick after the first would make the
            // next dwell a click instead of the drop.
            if (m_isDragging) {
                postButton(leftButton, false, point);
                publish(m_isDragging, false);
                autoRevertIfNeeded(oneShot);
            } else {
                postButton(leftButton, true, point);
                publish(m_isDragging, true);
            }
            break;
        // Opening a menu never reverts the click type, so neither menu action appears in the check
        // after the switch.
        case DwellAction::scrollMenu: openScrollMenu(point); break;
        case DwellAction::optionsMenu: openOptionsMenu(point); break;
        }
    }
    // The posting scope has ended by now, so the settings work of a revert after a click runs with
    // the flag clear. dragDrop is absent because its branch reverts by itself.
    if (action == DwellAction::leftClick || action == DwellAction::doubleClick || action == DwellAction::rightClick)
        autoRevertIfNeeded(oneShot);
}

// Corner actions pass oneShot as false, so they leave the selected click type alone: a rightClick
// corner used while doubleClick is selected keeps doubleClick for the next dwell.
void DwellController::performCorner(DwellCornerAction action, QPointF point)
{
    switch (action) {
    case DwellCornerAction::none: return;
    case DwellCornerAction::hideShowKeyboard:
        if (onHideShowKeyboard)
            onHideShowKeyboard();
        return;
    case DwellCornerAction::togglePause:
        // The type in use before the pause is not remembered: going from rightClick to pause and
        // back ends at leftClick.
        if (m_preferences)
            selectAction(m_preferences->dwellAction() == DwellAction::pause ? DwellAction::leftClick : DwellAction::pause);
        return;
    case DwellCornerAction::leftClick: performScreenAction(DwellAction::leftClick, point, false); return;
    case DwellCornerAction::rightClick: performScreenAction(DwellAction::rightClick, point, false); return;
    case DwellCornerAction::doubleClick: performScreenAction(DwellAction::doubleClick, point, false); return;
    case DwellCornerAction::dragDrop: performScreenAction(DwellAction::dragDrop, point, false); return;
    case DwellCornerAction::scrollMenu: performScreenAction(DwellAction::scrollMenu, point, false); return;
    case DwellCornerAction::optionsMenu: performScreenAction(DwellAction::optionsMenu, point, false); return;
    }
}

// Judges the click type stored in the preferences, not the action just performed. The new type is
// stored and saved before applyPreferences, which re-reads the settings.
void DwellController::autoRevertIfNeeded(bool oneShot)
{
    if (!m_preferences)
        return;
    const DwellAction current = m_preferences->dwellAction();
    const bool autoRevert = m_preferences->dwellAutoRevertToLeftClick();
    const auto next = DwellAutoRevert::next(current, oneShot, autoRevert);
    if (!next) {
        DwellLogs::action().debug(u"auto-revert skipped action=%1 oneShot=%2 enabled=%3",
                                  {pub(toRaw(current)), pub(oneShot), pub(autoRevert)});
        return;
    }
    DwellLogs::action().info(u"auto-reverted from %1 to %2", {pub(toRaw(current)), pub(toRaw(*next))});
    m_preferences->setDwellAction(*next);
    m_preferences->persist();
    applyPreferences();
}

// Stores the new click type and then clears up what the old one left behind: a held button or an
// open menu. Each path past the null check ends in applyPreferences, so the new type takes effect
// at once.
void DwellController::selectAction(DwellAction action)
{
    if (!m_preferences)
        return;
    const DwellAction previous = m_preferences->dwellAction();
    m_preferences->setDwellAction(action);
    m_preferences->persist();
    // Leaving Drag and Drop lets go of a button it holds.
    if (previous == DwellAction::dragDrop && action != DwellAction::dragDrop)
        releaseHeldButton();
    // Choosing scrollMenu keeps an open scroll menu, and choosing optionsMenu returns early so
    // that an open options menu survives. Any other choice closes whichever of the two is open.
    if (action != DwellAction::scrollMenu) {
        if (m_overlay.kind == DwellOverlayState::Kind::scrollMenu)
            closeMenu();
        if (action == DwellAction::optionsMenu) {
            applyPreferences();
            return;
        }
    }
    if (m_overlay.kind == DwellOverlayState::Kind::optionsMenu)
        closeMenu();
    applyPreferences();
}

void DwellController::releaseHeldButton()
{
    // Without this check a stray release would go out whenever the click type changes away from
    // dragDrop with no button held.
    if (!m_isDragging)
        return;
    {
        PostingScope posting(m_postingSynthetic);
        // The release happens where the pointer is now, or at the last known position if no live
        // one is available, not where the drag began.
        postButton(leftButton, false, currentPointer());
    }
    publish(m_isDragging, false);
}

// --- Menus -----------------------------------------------------------------------------------

QList<QRectF> DwellController::visibleFrames() const
{
    QList<QRectF> frames;
    for (const auto& screen : DwellScreens::all())
        frames.append(screen.visibleFrame);
    return frames;
}

// A point outside all screens gives an empty rectangle, and the menu placement then leaves the
// menu unclamped around the point.
QRectF DwellController::visibleFrame(QPointF point) const
{
    const auto screen = DwellScreens::containing(point);
    return screen ? screen->visibleFrame : QRectF();
}

// Each publish emits changed() immediately, so the rectangle and the reset hint go out before the
// overlay state. A listener that shows the menu on the overlay change then finds its geometry
// ready.
void DwellController::openScrollMenu(QPointF point)
{
    m_menuAnchor = point;
    publish(m_menuRect, DwellScrollMenuMetrics::rect(point, visibleFrame(point)));
    publish(m_scrollHint, DwellScrollHint{});
    publish(m_scrollExitArmed, false);
    publish(m_overlay, DwellOverlayState::scrollMenu());
    m_driveTickCount = 0;
    m_scrollAccumX = m_scrollAccumY = 0;
    DwellLogs::scroll().info(u"scroll menu opened anchor=%1 rect=%2", {pub(text(point)), pub(text(m_menuRect))});
    startEscapeMonitors();
    // The overlay must already be the scroll menu, because the drive stops itself on the first
    // timeout that finds anything else.
    startScrollDrive();
}

// No drive is started here. If a scroll menu was open, its drive ends by itself, because the
// overlay kind has changed.
void DwellController::openOptionsMenu(QPointF point)
{
    m_menuAnchor = point;
    publish(m_menuRect, DwellOptionsMenuMetrics::rect(point, visibleFrame(point)));
    publish(m_overlay, DwellOverlayState::optionsMenu());
    startEscapeMonitors();
}

void DwellController::startScrollDrive()
{
    m_driveTimer = platform::service<Clock>().createTimer(this);
    connect(m_driveTimer.get(), &Timer::timeout, this, [this] {
        if (m_overlay.kind != DwellOverlayState::Kind::scrollMenu) {
            m_driveTimer.reset();
            return;
        }
        stepScrollDrive();
    });
    m_driveTimer->start(driveInterval);
}

// One scroll step. Drive amounts are fractions of a line, so they are collected until a whole line
// is due. At 8 lines per second a 16 ms tick adds 0.128, so the eighth tick reaches 1.024, posts
// one line and carries 0.024 over.
void DwellController::stepScrollDrive()
{
    if (m_menuRect.width() <= 0 || !m_menuAnchor)
        return;
    const QPointF p = currentPointer();
    const DwellScrollDrive drive =
        DwellScrollDrive::drive(p, m_menuRect, std::chrono::duration<double>(driveInterval).count());
    // Published before the early return below, so the direction hint also clears when the pointer
    // comes back over the menu.
    publish(m_scrollHint, drive.hint);
    ++m_driveTickCount;
    if (drive.horizontalLines == 0 && drive.verticalLines == 0) {
        m_scrollAccumX = m_scrollAccumY = 0; // back over the menu: leftovers are dropped
        return;
    }
    // Reached only with the pointer outside the menu. Coming back does not unset it here; closing
    // or reopening the menu does.
    publish(m_scrollExitArmed, true);
    m_scrollAccumX += drive.horizontalLines;
    m_scrollAccumY += drive.verticalLines;
    // Truncation treats both directions alike: -1.3 posts -1 and keeps -0.3, where rounding down
    // would post -2.
    const int lx = int(std::trunc(m_scrollAccumX));
    const int ly = int(std::trunc(m_scrollAccumY));
    if (lx == 0 && ly == 0)
        return;
    m_scrollAccumX -= lx;
    m_scrollAccumY -= ly;
    // Limits the log to every 60th tick, about 0.96 s apart, and only when that tick has whole
    // lines to post.
    if (m_driveTickCount % 60 == 0)
        DwellLogs::scroll().debug(u"drive pointer=%1 zone=%2 lines=(%3, %4)",
                                  {pub(text(p)), pub(text(m_menuRect)), pub(lx), pub(ly)});
    PostingScope posting(m_postingSynthetic);
    // The poster's horizontal lines are positive to the right, the drive's to the left.
    if (platform::isInstalled<InputEventPoster>())
        platform::service<InputEventPoster>().postScroll(-lx, ly, 0);
}

// Takes down either menu and may be called when none is open; only the log line depends on that.
// It also forgets the anchor, so a caller that still needs the anchor must copy it first.
void DwellController::closeMenu()
{
    if (m_overlay.isMenu())
        DwellLogs::scroll().info(u"menu closed after %1 drive ticks", {pub(m_driveTickCount)});
    m_driveTimer.reset();
    stopEscapeMonitors();
    publish(m_scrollHint, DwellScrollHint{});
    publish(m_scrollExitArmed, false);
    publish(m_menuRect, QRectF());
    m_menuAnchor.reset();
    publish(m_overlay, DwellOverlayState::hidden());
}

void DwellController::startEscapeMonitors()
{
    if (m_escapeMonitor || !platform::isInstalled<EventTaps>())
        return;
    // Counts from before this monitor existed are dropped, since each leftover would swallow one
    // real press and keep the menu open.
    m_unreportedPresses.clear();
    // The callback holds a guarded pointer, so a press that arrives after the controller is
    // destroyed does nothing.
    const QPointer<DwellController> self(this);
    m_escapeMonitor = platform::service<EventTaps>().addPressMonitor([self](int button) {
        if (self)
            self->onPressAnywhere(button);
    });
}

void DwellController::stopEscapeMonitors()
{
    m_escapeMonitor.reset();
}

// Tells our own presses from the user's. One reported during posting is ignored by the flag, a
// later one is matched against the count for its button, and any other press closes an open menu.
void DwellController::onPressAnywhere(int button)
{
    if (m_postingSynthetic)
        return;
    if (auto it = m_unreportedPresses.find(button); it != m_unreportedPresses.end() && *it > 0) {
        --*it; // our own press, reported late
        return;
    }
    if (m_overlay.isMenu())
        closeMenu();
}

// Applies a choice from the options menu at the spot where that menu was opened, not at the chosen
// entry. The anchor is copied first because closeMenu clears it.
void DwellController::fireOptionsSelection(DwellAction action)
{
    const QPointF anchor = m_menuAnchor.value_or(m_pointer);
    closeMenu();
    // Pause has nothing to perform, so only the selection changes.
    if (action == DwellAction::pause) {
        selectAction(action);
        return;
    }
    selectAction(action);
    if (action == DwellAction::optionsMenu)
        return;
    performScreenAction(action, anchor, true);
    // A click there moves the pointer to the anchor: the wait for a move starts from there.
    if (action != DwellAction::scrollMenu && m_engine.config.postActionTolerance > 0) {
        // These two fields make the engine answer idle until the pointer is postActionTolerance
        // away from the anchor, so resting there does not fire again. Opening the scroll menu
        // posts no click and needs no such wait.
        m_engine.lastFirePoint = anchor;
        m_engine.awaitingPostActionMove = true;
    }
}

// --- Panel moving ------------------------------------------------------------------------------

bool DwellController::isPanelMoveArmed() const
{
    return m_preferences && m_preferences->dwellAction() == DwellAction::dragDrop;
}

void DwellController::togglePanelMove(std::shared_ptr<DwellMovablePanel> panel)
{
    // A running move is checked first, so it can be ended even if dragDrop is no longer selected.
    if (m_panelMoveGate.isMoving) {
        endPanelMove();
        return;
    }
    if (isPanelMoveArmed()) {
        beginPanelMove(std::move(panel));
        return;
    }
    DwellLogs::action().info(u"header dwell ignored: Drag and Drop is not selected");
}

// Starts a move only if the panel exists and still reports a frame; otherwise all the move state
// stays untouched.
void DwellController::beginPanelMove(std::shared_ptr<DwellMovablePanel> panel)
{
    const auto frame = panel ? panel->frame() : std::nullopt;
    if (!frame)
        return;
    m_panelMoveWindow = std::move(panel);
    m_panelMoveMouseAnchor = currentPointer();
    m_panelMoveOriginAnchor = frame->topLeft(); // y-up: x and y are the origin's
    m_panelMoveGate.isMoving = true;
    m_panelMoveGate.headerDisarmed = false;
    m_panelMoveGate.settleAnchor = m_panelMoveMouseAnchor;
    publish(m_isMovingPanel, true);
    DwellLogs::move().info(u"panel move began origin=%1", {pub(text(m_panelMoveOriginAnchor))});
}

// Drops the panel where it is. The gate is cleared before changed() goes out, so a nested call
// returns at once. The header is disarmed because the pointer still rests on it and would
// otherwise pick the panel up again.
void DwellController::endPanelMove()
{
    if (!m_panelMoveGate.isMoving)
        return;
    m_panelMoveGate.isMoving = false;
    m_panelMoveGate.headerDisarmed = true;
    m_panelMoveGate.disarmAnchor = currentPointer();
    publish(m_isMovingPanel, false);
    m_panelMoveWindow.reset();
    DwellLogs::move().info(u"panel move ended, header disarmed until the pointer moves off or across the bar");
    // A completed move counts as one use of dragDrop, so it can revert the click type just as a
    // finished drag does.
    autoRevertIfNeeded(true);
}
