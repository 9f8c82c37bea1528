/*
 * Lays out and paints the keyboard's title bar and passes its buttons and dwells on to the
 * session. Changes arrive through the session's changed() signal or setPanelScale(), and both lead
 * to refresh(), which compares a snapshot of what is shown and stops early if nothing differs.
 * Otherwise it restyles the child widgets, has layoutTitle() fit the text and asks for a repaint.
 * paintEvent() then draws from the stored title size and text, so layoutTitle() has to run before
 * it whenever the width, font or scale changes.
 */
#include "keyboard/chrome/aicontextheaderview.h"

#include "keyboard/accessibletext.h"
#include "keyboard/chrome/busyspinner.h"
#include "keyboard/chrome/chromegeometry.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/chromesession.h"
#include "keyboard/chrome/chromesymbolbutton.h"
#include "keyboard/chrome/keyboardoptionsmenu.h"
#include "keyboard/chrome/windowbridges.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// One string for both the accessible name and the painted title, so what is read aloud and what is
// seen agree.
const QString title = QStringLiteral("Murnavel");

} // namespace

AIContextHeaderView::AIContextHeaderView(ChromeSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    // The view itself is the target, not the drag area, so the dwell belongs to the whole bar and
    // ends in dwellFire().
    markDwellTarget(this, QStringLiteral("header-move"), "panel", 10);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);

    m_close = new ChromeSymbolButton(QStringLiteral("xmark"), QStringLiteral("Exit"),
                                     QStringLiteral("Hide Murnavel keyboard"), 20, 1.5, this);
    m_minimize = new ChromeSymbolButton(QStringLiteral("minus"), QStringLiteral("Minimize"),
                                        QStringLiteral("Minimize to floating pill"), 20, 1.5, this);
    m_dragArea = new WindowDragHandle(this);
    m_dragArea->setObjectName(QStringLiteral("header-drag"));
    m_spinner = new BusySpinner(this);
    m_options = new ChromeSymbolButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Keyboard options"),
                                       QStringLiteral("Keyboard options"), 16, 1.25, this);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_session.post(ChromeNotification::hidePanel); });
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { m_session.post(ChromeNotification::minimizePanel); });
    connect(m_options, &QAbstractButton::clicked, this, &AIContextHeaderView::presentOptionsMenu);

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_close);
    row->addWidget(m_minimize);
    // The drag area is the only item with a stretch, so it takes the width the buttons and the
    // spinner leave.
    row->addWidget(m_dragArea, 1);
    row->addWidget(m_spinner);
    row->addWidget(m_options);

    // The host window is learned through this callback and is null until it runs. It is held in a
    // QPointer, so a destroyed window reads as null and not as a dangling pointer.
    new WindowAccessor([this](QWidget* window) { m_hostWindow = window; }, this);
    connect(&m_session, &ChromeSession::changed, this, &AIContextHeaderView::refresh);
    // No snapshot exists yet, so this first call cannot return early and gives the children their
    // styles.
    refresh();
}

AIContextHeaderView::~AIContextHeaderView() = default;

void AIContextHeaderView::setPanelScale(double scale)
{
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    refresh();
}

bool AIContextHeaderView::isSpinnerShown() const
{
    // Asks whether the spinner itself was hidden, so the answer does not depend on the bar being
    // on screen.
    return !m_spinner->isHidden();
}

double AIContextHeaderView::overlayOpacity() const
{
    // Moving is tested before armed, so a session that reports both gets the stronger outline.
    if (m_session.isMovingPanel())
        return 0.9;
    return m_session.isPanelMoveArmed() ? 0.45 : 0.0;
}

void AIContextHeaderView::dwellFire()
{
    m_session.togglePanelMove(m_hostWindow);
}

void AIContextHeaderView::presentOptionsMenu()
{
    KeyboardOptionsMenu(m_session).popUp(this);
}

QSize AIContextHeaderView::sizeHint() const
{
    const UserPreferences& prefs = m_session.preferences();
    const auto m = ChromeGeometry::header(m_panelScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    // The height is rounded up so that a fractional size cuts nothing off: a button of 28.5 with
    // padding of 6 above and below makes 40.5 and gives 41. The width is just a preferred value;
    // layoutTitle() works with the real one.
    return QSize(400, int(std::ceil(m.button.height() + m.padding.top() + m.padding.bottom())));
}

void AIContextHeaderView::refresh()
{
    const UserPreferences& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const auto m = ChromeGeometry::header(m_panelScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    // Refreshed at every change of the session, so after every key: the bar is laid out and
    // repainted only when something it shows changed.
    Look look{palette, m_panelScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled(), prefs.keyboardTypeface(),
              m_session.reduceMotion(), m_session.rewriteBusy(), m_session.isMovingPanel(), m_session.isPanelMoveArmed(), width()};
    // Everything below is skipped when the snapshots match, so a new value that the bar shows has
    // to become a member of Look too, or its changes would not appear until something else
    // changed.
    if (m_shownLook && *m_shownLook == look)
        return;
    m_shownLook = std::move(look);
    setProperty("dwellCornerRadius", m.corner);

    // The cast is unchecked and relies on the constructor having installed a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(m.padding.toMargins());
    row->setSpacing(int(std::round(m.spacing)));
    // Glyphs follow both scales: a panel scale of 1.25 and a font scale of 1.2 give 1.5.
    const double glyphScale = m_panelScale * prefs.themeFontScale();
    const bool reduceMotion = m_session.reduceMotion();
    m_close->setStyle({palette.trafficPeach, {}, m_panelScale, glyphScale, reduceMotion});
    m_minimize->setStyle({palette.trafficOchre, {}, m_panelScale, glyphScale, reduceMotion});
    m_options->setStyle({palette.ink, palette.ink, m_panelScale, glyphScale, reduceMotion});
    m_dragArea->setFixedHeight(int(std::round(m.dragAreaHeight)));
    m_spinner->setColor(palette.ink);
    m_spinner->setVisible(m_session.rewriteBusy());

    if (m_session.isMovingPanel())
        accessibletext::setToolTip(*m_dragArea, QStringLiteral("Dwell again to set the keyboard down"));
    else if (m_session.isPanelMoveArmed())
        accessibletext::setToolTip(*m_dragArea, QStringLiteral("Dwell to pick the keyboard up"));
    else
        accessibletext::setToolTip(*m_dragArea, QStringLiteral("Drag to move — or pick Drag and Drop to move it by dwell"));

    m_titleSize = m.titleSize;
    // Has to come before update(), since painting uses the size and text stored by this call.
    layoutTitle();
    // sizeHint() depends on the scales and the theme, so the parent layout is told to ask for it
    // again.
    updateGeometry();
    update();
}

// Fits the title to the room inside the padding. With a size of 20 and a full width of 150, a room
// of 120 gives max(14, 16) = 16 and the text fits. A room of 90 gives max(14, 12) = 14, where the
// text is still about 105 wide and gets elided.
void AIContextHeaderView::layoutTitle()
{
    const UserPreferences& prefs = m_session.preferences();
    const auto m = ChromeGeometry::header(m_panelScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    QFont font = DesignTokens::globalFont(m.titleSize, QFont::DemiBold, prefs.keyboardTypeface());
    // A bar narrower than its padding would give a negative room; it counts as zero.
    const double available = std::max(0.0, width() - m.padding.left() - m.padding.right());
    const double full = QFontMetricsF(font).horizontalAdvance(title);
    // Shrink to fit, down to 70 %, then cut the text.
    m_titleSize = m.titleSize;
    if (full > available && full > 0)
        m_titleSize = std::max(m.titleSize * 0.7, m.titleSize * available / full);
    // Rounding down keeps the text from growing past the room just computed. The lower limit of 1
    // is there because QFont accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, int(std::floor(m_titleSize))));
    m_shownTitle = QFontMetricsF(font).elidedText(title, Qt::ElideRight, available);
}

void AIContextHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width does not by itself call refresh(), so the title is fitted again here.
    layoutTitle();
}

void AIContextHeaderView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A bar that leaves the screen cannot be dwelt on to set the keyboard down.
    m_session.endPanelMove();
}

void AIContextHeaderView::paintEvent(QPaintEvent*)
{
    const UserPreferences& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const auto m = ChromeGeometry::header(m_panelScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, m.corner, m.corner);
    p.fillPath(shape, withOpacity(palette.keyFill, 0.6));

    // Has to be built just as in layoutTitle(), with the same weight, typeface and rounding, or
    // the text cut there would not match the width drawn here.
    QFont font = DesignTokens::globalFont(m_titleSize, QFont::DemiBold, prefs.keyboardTypeface());
    font.setPixelSize(std::max(1, int(std::floor(m_titleSize))));
    p.setFont(font);
    p.setPen(palette.ink);
    // Centred in the padded bar, not in the space between the buttons. Child widgets paint after
    // their parent, so they lie over the title wherever the two meet.
    p.drawText(box.marginsRemoved(m.padding), Qt::AlignCenter, m_shownTitle);

    if (const double overlay = overlayOpacity(); overlay > 0) {
        const double w = 2 * m_panelScale;
        p.setPen(QPen(withOpacity(palette.accent, overlay), w));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the outline is drawn half its width inside the edge
        // to keep it from being clipped. At scale 1 the pen is 2 wide and the inset is 1.
        p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), m.corner, m.corner);
    }
}
