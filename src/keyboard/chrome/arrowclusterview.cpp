/*
 * Draws four arrow keys inside one grid cell and sends their taps to the session. Each key reports
 * pointer enter and leave to the cluster, which holds the single hovered id and drives all four
 * hover animations from it, so one key at most is lit. Sizes come from one metrics function used
 * by both the layout and the painting. A session change, a resize, a new panel scale or a new key
 * size each lay the keys out again, while a session change repaints them only when the theme, scan
 * highlight or contrast differs.
 */
#include "keyboard/chrome/arrowclusterview.h"

#include "keyboard/chrome/chromegeometry.h"
#include "keyboard/chrome/chromeglyphs.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/chrome/chromesession.h"
#include "keyboard/hoveranimator.h"
#include "settings/designtokens.h"
#include "settings/keyboardlayout.h"
#include "settings/userpreferences.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Two widths go in: the key size, which the grid may set, scales gaps, corners and glyphs, while
// the cluster's real width sets the columns. Computed afresh on each call, so layout and painting
// follow the current preferences.
ChromeGeometry::ArrowClusterMetrics metricsOf(const ArrowClusterView& cluster)
{
    ChromeSession& s = cluster.session();
    const UserPreferences& prefs = s.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const QSizeF key = cluster.keySize();
    return ChromeGeometry::arrowCluster(key.width(), key.height(), cluster.width(), cluster.panelScale(),
                                        prefs.themeFontScale(), palette.boldOutline);
}

} // namespace

ArrowKeyButton::ArrowKeyButton(const KeyboardKey& key, ArrowClusterView& cluster)
    : QAbstractButton(&cluster), m_key(key), m_cluster(cluster), m_hover(new HoverAnimator(this))
{
    markDwellTarget(this, QStringLiteral("arrow-") + key.id, "key", 2);
    setAccessibleName(key.label);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
    // A click takes the same route as a dwell, so both reach the session through dwellFire() and
    // its single handleKeyTap() call.
    connect(this, &QAbstractButton::clicked, this, &ArrowKeyButton::dwellFire);
}

void ArrowKeyButton::dwellFire()
{
    m_cluster.session().handleKeyTap(m_key);
}

double ArrowKeyButton::hoverProgress() const
{
    return m_hover->progress();
}

void ArrowKeyButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The key doesn't start its own animation here: the cluster must also switch off the key that
    // was lit before.
    m_cluster.arrowEntered(m_key.id);
}

void ArrowKeyButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_cluster.arrowLeft(m_key.id);
}

QColor ArrowKeyButton::borderColor() const
{
    // The order of these tests must match borderWidth(), or a key would get the colour of one
    // state with the width of another.
    ChromeSession& s = m_cluster.session();
    const auto palette = DesignTokens::palette(s.preferences().themePreset(), s.preferences());
    if (s.isScanHighlighted(m_cluster.rowIndex(), m_cluster.columnIndex()))
        return palette.focusAccent;
    if (m_cluster.hoveredArrowID() == m_key.id)
        return palette.boldOutline ? palette.ink : withOpacity(palette.ink, 0.24);
    return palette.boldOutline ? palette.ink : QColor(Qt::transparent);
}

double ArrowKeyButton::borderWidth() const
{
    ChromeSession& s = m_cluster.session();
    if (s.isScanHighlighted(m_cluster.rowIndex(), m_cluster.columnIndex()))
        return s.increaseContrast() ? 4.5 : 3;
    // Hover may widen the idle border but never thins it. At panel scale 1 a bold-outline theme
    // has 1.6, so hover keeps 1.6; other themes have 0, so hover gives 1.4.
    const double base = metricsOf(m_cluster).baseBorder;
    return m_cluster.hoveredArrowID() == m_key.id ? std::max(base, 1.4) : base;
}

void ArrowKeyButton::paintEvent(QPaintEvent*)
{
    ChromeSession& s = m_cluster.session();
    const UserPreferences& prefs = s.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const auto m = metricsOf(m_cluster);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = m_hover->progress();
    const QPointF centre = QRectF(rect()).center();
    // Scaling about the centre keeps the key in place while it grows, by 1% at progress 1.
    p.translate(centre);
    p.scale(1 + 0.01 * h, 1 + 0.01 * h);
    p.translate(-centre);

    const double ledge = palette.boldOutline ? m.ledge : 0;
    // The face gives up the ledge's height at the bottom, so the ink copy drawn below it still
    // ends inside the widget. With a ledge of 3 in a key 50 high, the face spans 0.5 to 46.5 and
    // the ledge reaches 49.5.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - ledge);
    if (palette.boldOutline) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.ink);
        p.drawRoundedRect(face.translated(0, ledge), m.corner, m.corner);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(blendColors(palette.keyFill, withOpacity(palette.keyPressedFill, 0.55), h));
    p.drawRoundedRect(face, m.corner, m.corner);
    if (m_key.sfSymbol)
        ChromeGlyphs::draw(p, *m_key.sfSymbol, face, m.glyph * 0.8, palette.ink, 1.5);
    const double w = borderWidth();
    if (w > 0) {
        QPen pen(borderColor(), w);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face, m.corner, m.corner);
    }
}

ArrowClusterView::ArrowClusterView(ChromeSession& session, int rowIndex, int columnIndex, QWidget* parent)
    : QWidget(parent), m_session(session), m_rowIndex(rowIndex), m_columnIndex(columnIndex)
{
    // relayout() places the keys by their index in this order, so a reordering here must be
    // matched there.
    for (const KeyboardKey* key : {&KeyboardLayout::arrowLeft(), &KeyboardLayout::arrowUp(), &KeyboardLayout::arrowDown(),
                                   &KeyboardLayout::arrowRight()})
        m_keys.append(new ArrowKeyButton(*key, *this));
    connect(&m_session, &ChromeSession::changed, this, [this] {
        // Runs before the early return below, because preferences such as the font scale can alter
        // the metrics without being part of the compared look.
        relayout();
        // The session changes after every key; the keys repaint only when their look did.
        auto look = std::make_tuple(DesignTokens::palette(m_session.preferences().themePreset(), m_session.preferences()),
                                    m_session.isScanHighlighted(m_rowIndex, m_columnIndex),
                                    m_session.increaseContrast());
        // Empty until the first change signal, which therefore repaints the keys once.
        if (m_shownLook && *m_shownLook == look)
            return;
        m_shownLook = std::move(look);
        for (ArrowKeyButton* key : m_keys)
            key->update();
    });
}

void ArrowClusterView::setPanelScale(double scale)
{
    m_panelScale = scale;
    relayout();
}

void ArrowClusterView::setKeySize(std::optional<QSizeF> size)
{
    m_keySize = size;
    relayout();
}

QSizeF ArrowClusterView::keySize() const
{
    // Without a size from the grid the whole cell counts as one key.
    return m_keySize.value_or(QSizeF(size()));
}

void ArrowClusterView::arrowEntered(const QString& id)
{
    m_hoveredArrowID = id;
    for (ArrowKeyButton* key : m_keys) {
        // Each key owns its animator as a child object. Setting all four, not just the entered
        // one, turns off the previous key even if its leave event hasn't arrived yet.
        key->findChild<HoverAnimator*>()->setHovering(key->key().id == id, m_session.reduceMotion());
        key->update();
    }
}

void ArrowClusterView::arrowLeft(const QString& id)
{
    // The next key's enter may come first; its hover stays.
    if (m_hoveredArrowID != id)
        return;
    m_hoveredArrowID.reset();
    for (ArrowKeyButton* key : m_keys) {
        key->findChild<HoverAnimator*>()->setHovering(false, m_session.reduceMotion());
        key->update();
    }
}

void ArrowClusterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ArrowClusterView::relayout()
{
    const auto m = metricsOf(*this);
    // Relaid out after every key; a property set again still sends each key an event.
    if (m_shownCorner != m.corner) {
        m_shownCorner = m.corner;
        for (ArrowKeyButton* key : m_keys)
            key->setProperty("dwellCornerRadius", m.corner);
    }
    const double h = height();
    // Left, the up-over-down column and right, each a column wide, centred in the cell.
    const double total = 3 * m.column + 2 * m.gap;
    // The columns normally fill the cell and x0 is 0. When the cell is too narrow and the column
    // width stops at its minimum of 1, x0 turns negative and the keys overhang both sides equally.
    const double x0 = (width() - total) / 2;
    // A height of 60 with a gap of 4 gives 28 each: up covers 0 to 28 and down 32 to 60. The floor
    // of 0 keeps a cell lower than the gap from producing negative heights.
    const double half = std::max((h - m.gap) / 2, 0.0);
    auto place = [](QWidget* w, double x, double y, double width, double height) {
        w->setGeometry(QRectF(x, y, width, height).toRect());
    };
    place(m_keys[0], x0, 0, m.column, h);
    place(m_keys[1], x0 + m.column + m.gap, 0, m.column, half);
    place(m_keys[2], x0 + m.column + m.gap, half + m.gap, m.column, half);
    place(m_keys[3], x0 + 2 * (m.column + m.gap), 0, m.column, h);
}
