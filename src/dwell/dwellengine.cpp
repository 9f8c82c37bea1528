/*
 * Turns a stream of pointer samples into dwell progress and fires. pointerMoved reduces the hit to
 * what the settings allow, holds back while a move after an action is awaited, then starts a new
 * dwell or lets advance measure the running one. A finished dwell is not cleared here, so the next
 * sample at the same spot fires again unless the owner calls resetDwell.
 */
#include "dwell/dwellengine.h"

#include <algorithm>

DwellEngineEvent DwellEngine::pointerMoved(QPointF point, DwellHit sampleHit, double now)
{
    if (sampleHit.kind == DwellHit::Kind::panel && DwellTargetID::isChip(sampleHit.id))
        sampleHit.kind = DwellHit::Kind::key;
    const DwellHit e = eligible(sampleHit);
    if (awaitingPostActionMove) {
        if (lastFirePoint && DwellGeometry::distance(point, *lastFirePoint) < config.postActionTolerance)
            return DwellEngineEvent::idle();
        lastFirePoint.reset();
        awaitingPostActionMove = false;
    }
    if (e.kind == DwellHit::Kind::none) {
        resetDwell();
        return DwellEngineEvent::idle();
    }
    if (e == hit && DwellGeometry::distance(point, anchor) <= std::max(config.movementTolerance, 0.0))
        return advance(now);
    hit = e;
    // The anchor stays at the start of the dwell, so slow drift adds up and restarts it once the
    // total exceeds the tolerance.
    anchor = point;
    startedAt = now;
    progress = 0;
    return {DwellEngineEvent::Kind::progress, 0, e};
}

DwellHit DwellEngine::eligible(const DwellHit& h) const
{
    if (!config.enabled)
        return DwellHit::none();
    // Menu controls and the drop target skip the pause and scope rules; otherwise a pause could
    // leave a menu or a move that dwell cannot finish.
    if (h.isTarget() && (DwellTargetID::isMenuControl(h.id) || h.id == DwellTargetID::panelMoveDrop))
        return DwellHit::key(h.id);
    const bool paused = config.currentAction == DwellAction::pause;
    bool ok = false;
    switch (h.kind) {
    case DwellHit::Kind::key: ok = !paused || config.alwaysDwellInPanel; break;
    case DwellHit::Kind::panel:
        if (h.id == DwellTargetID::panelSurface)
            ok = !paused && config.scope != DwellScope::keys;
        else
            ok = paused ? config.alwaysDwellInPanel : config.scope != DwellScope::keys;
        break;
    case DwellHit::Kind::corner: ok = true; break;
    case DwellHit::Kind::screen:
        // doubleClick, rightClick and dragDrop reach the screen under any scope, while leftClick
        // and the menus need the screen scope.
        ok = !paused
             && (config.scope == DwellScope::screen || config.currentAction == DwellAction::doubleClick
                 || config.currentAction == DwellAction::rightClick || config.currentAction == DwellAction::dragDrop);
        break;
    case DwellHit::Kind::none: break;
    }
    return ok ? h : DwellHit::none();
}

DwellEngineEvent DwellEngine::advance(double now)
{
    const bool own = hit.isTarget();
    const double milliseconds = own ? config.panelMilliseconds : config.screenMilliseconds;
    // Settings are in milliseconds: 800 gives 0.8 s, while 0 is raised to 0.05 s, which also
    // avoids dividing by zero.
    const double duration = std::max(milliseconds / 1000, minimumSeconds);
    const double elapsed = std::max(now - startedAt, 0.0);
    const double p = elapsed / duration;
    if (p < 1) {
        progress = p;
        return {DwellEngineEvent::Kind::progress, p, hit};
    }
    progress = 1;
    return {DwellEngineEvent::Kind::fire, 1, hit};
}
