#pragma once

#include "settings/dwelltypes.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Dwell geometry is y-up screen space (origin bottom left of the primary screen), converted
// once at the platform edge. QRectF's x()/y() are minX/minY here; use the helpers below for
// the far edges so "top" and "bottom" never mean Qt's y-down sides.
namespace DwellGeometry {
[[nodiscard]] inline double minX(const QRectF& r) { return r.x(); }
[[nodiscard]] inline double maxX(const QRectF& r) { return r.x() + r.width(); }
[[nodiscard]] inline double minY(const QRectF& r) { return r.y(); }
[[nodiscard]] inline double maxY(const QRectF& r) { return r.y() + r.height(); }
[[nodiscard]] double distance(QPointF a, QPointF b);
// Closed containment: a point on an edge is inside.
[[nodiscard]] bool contains(const QRectF& r, QPointF p);
[[nodiscard]] QString text(QPointF p);
[[nodiscard]] QString text(const QRectF& r);
} // namespace DwellGeometry

enum class DwellTargetRole { key, panel };

// What lies under the pointer for dwell.
struct DwellHit
{
    enum class Kind { key, panel, corner, none, screen };
    Kind kind = Kind::none;
    QString id;                              // key and panel
    DwellCorner corner = DwellCorner::topLeft; // corner

    static DwellHit key(QString id) { return {Kind::key, std::move(id), DwellCorner::topLeft}; }
    static DwellHit panel(QString id) { return {Kind::panel, std::move(id), DwellCorner::topLeft}; }
    static DwellHit cornerHit(DwellCorner c) { return {Kind::corner, {}, c}; }
    static DwellHit none() { return {}; }
    static DwellHit screen() { return {Kind::screen, {}, DwellCorner::topLeft}; }

    [[nodiscard]] bool isTarget() const { return kind == Kind::key || kind == Kind::panel; }
    [[nodiscard]] bool isTarget(const QString& targetID) const { return isTarget() && id == targetID; }
    // The identifier of a key or panel hit, else none.
    [[nodiscard]] std::optional<QString> targetID() const { return isTarget() ? std::optional(id) : std::nullopt; }
    // The form every dwell log line names a hit in: text-revealing identifiers are redacted.
    [[nodiscard]] QString logForm() const;

    friend bool operator==(const DwellHit& a, const DwellHit& b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.isTarget())
            return a.id == b.id;
        return a.kind != Kind::corner || a.corner == b.corner;
    }
};

struct DwellHitFrame
{
    QRectF rect; // screen coordinates
    DwellTargetRole role = DwellTargetRole::key;
    friend bool operator==(const DwellHitFrame&, const DwellHitFrame&) = default;
};

// Registered frames in visiting order: ties of the resolver go to the earlier entry.
using DwellFrames = QList<std::pair<QString, DwellHitFrame>>;

// What the dwell overlay windows show.
struct DwellOverlayState
{
    enum class Kind { ring, corner, hidden, scrollMenu, optionsMenu };
    Kind kind = Kind::hidden;
    double progress = 0;                     // ring and corner
    DwellCorner corner = DwellCorner::topLeft; // corner

    static DwellOverlayState ring(double p) { return {Kind::ring, p, DwellCorner::topLeft}; }
    static DwellOverlayState cornerState(DwellCorner c, double p) { return {Kind::corner, p, c}; }
    static DwellOverlayState hidden() { return {}; }
    static DwellOverlayState scrollMenu() { return {Kind::scrollMenu, 0, DwellCorner::topLeft}; }
    static DwellOverlayState optionsMenu() { return {Kind::optionsMenu, 0, DwellCorner::topLeft}; }

    [[nodiscard]] bool isMenu() const { return kind == Kind::scrollMenu || kind == Kind::optionsMenu; }
    [[nodiscard]] bool isIndicator() const { return kind == Kind::ring || kind == Kind::corner; }

    friend bool operator==(const DwellOverlayState& a, const DwellOverlayState& b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::ring)
            return a.progress == b.progress;
        if (a.kind == Kind::corner)
            return a.corner == b.corner && a.progress == b.progress;
        return true;
    }
};

struct DwellScrollHint
{
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    [[nodiscard]] bool any() const { return up || down || left || right; }
    friend bool operator==(const DwellScrollHint&, const DwellScrollHint&) = default;
};

// Whether the pointer has rested: the spot it rests near and since when (seconds).
struct DwellSettleGate
{
    std::optional<QPointF> anchor;
    double restingSince = 0;
};

// Moving a panel by dwell, and the header's move target disarmed after a move until the
// pointer leaves the drop spot.
struct DwellPanelMoveGate
{
    static constexpr double rearmDistance = 24;

    bool isMoving = false;
    bool headerDisarmed = false;
    QPointF settleAnchor;
    QPointF disarmAnchor;

    // Filters a hit resolved while no panel moves.
    [[nodiscard]] DwellHit armed(const DwellHit& hit, QPointF point, bool moveArmed);
};

// One tick of the scroll menu's drive: which way it scrolls and by how many wheel lines
// (vertical positive scrolls up, horizontal positive scrolls left).
struct DwellScrollDrive
{
    DwellScrollHint hint;
    double horizontalLines = 0;
    double verticalLines = 0;

    [[nodiscard]] static DwellScrollDrive drive(QPointF pointer, const QRectF& panel, double tickSeconds);
    [[nodiscard]] static double linesPerSecond(double distance);
};

// How a fire on an own-panel target is carried out.
struct DwellPanelActivation
{
    enum class Kind { activate, activateTwice, inject };
    Kind kind = Kind::activate;
    DwellAction injected = DwellAction::leftClick; // inject

    [[nodiscard]] static DwellPanelActivation plan(DwellAction action, const QString& targetID);
    friend bool operator==(const DwellPanelActivation& a, const DwellPanelActivation& b)
    {
        return a.kind == b.kind && (a.kind != Kind::inject || a.injected == b.injected);
    }
};

namespace DwellTargetID {
// Identifiers beginning with one of these and "-" reveal text; logs redact them.
inline const QStringList textRevealingPrefixes{QStringLiteral("key"), QStringLiteral("suggest"),
                                               QStringLiteral("correction"), QStringLiteral("emoji")};
inline const QString headerMove = QStringLiteral("header-move");
inline const QString panelMoveDrop = QStringLiteral("panel-move-drop");
inline const QString panelSurface = QStringLiteral("panel-surface");
inline const QString puckRestore = QStringLiteral("puck-restore");
inline const QString scrollDone = QStringLiteral("dwell-scroll-done");
inline const QString optionsPrefix = QStringLiteral("dwell-options-");
inline const QString toolbarPrefix = QStringLiteral("dwell-toolbar-");
// Suggestion, correction and insert chips: always key hits.
[[nodiscard]] bool isChip(const QString& id);
// Controls of the dwell menus: live whenever dwell is on, no ring over them.
[[nodiscard]] bool isMenuControl(const QString& id);
[[nodiscard]] QString logForm(const QString& id);
} // namespace DwellTargetID

namespace DwellHitResolver {
[[nodiscard]] DwellHit resolve(QPointF point, bool overPanel, const DwellFrames& frames);
}

namespace DwellAutoRevert {
[[nodiscard]] std::optional<DwellAction> next(DwellAction after, bool oneShot, bool enabled);
}

namespace DwellScrollMenuMetrics {
inline constexpr double width = 150;
inline constexpr double height = 104;
[[nodiscard]] QRectF rect(QPointF centeredOn, const QRectF& visible);
} // namespace DwellScrollMenuMetrics

namespace DwellOptionsMenuMetrics {
inline constexpr double width = 232;
inline constexpr double height = 220;
// To the lower right of the anchor, kept 4 points inside the visible frame.
[[nodiscard]] QRectF rect(QPointF anchor, const QRectF& visible);
} // namespace DwellOptionsMenuMetrics

// Where a dragged panel may go: at least 120 points of it stay inside the union of the
// visible frames to the left, right and bottom, and its top never rises above that union.
[[nodiscard]] QPointF clampPanelOrigin(QPointF origin, QSizeF size, const QList<QRectF>& visibleFrames);
