/*
 * Builds and paints the dwell controls and turns their clicks into calls on DwellController. Each
 * button gets a closure that reads palette and state at every paint, so a change of either needs
 * only an update(). A completed dwell and a mouse click take the same path, through clicked(). The
 * two menus repaint on DwellController::changed, because they show dwell progress or scroll hints,
 * while the toolbar follows the dwellActionChanged preference signal, because it marks the chosen
 * action. The closures hold references to the controller and the preferences, so both must outlive
 * the views.
 */
#include "keyboard/dwell/dwellmenuviews.h"

#include "dwell/dwellcontroller.h"
#include "keyboard/dwell/dwelllook.h"
#include "keyboard/hoveranimator.h"
#include "keyboard/progressfill.h"
#include "keyboard/symbolglyphs.h"
#include "settings/rawenum.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using DwellLook::withOpacity;

namespace {

// The platform's system font stands for the keyboard's own face.
QFont systemFont(double size, QFont::Weight weight)
{
    return DesignTokens::globalFont(size, weight, KeyboardTypeface::sfPro);
}

} // namespace

DwellControlButton::DwellControlButton(const QString& dwellID, double cornerRadius, bool circular, Painter paint,
                                       QWidget* parent)
    : QAbstractButton(parent), m_id(dwellID), m_cornerRadius(cornerRadius), m_circular(circular), m_paint(std::move(paint))
{
    // A click on a control must not take the keyboard focus from where it is.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(dwellID);
    // DwellTargetTracker registers a target under its object name, so this has to be the dwell id.
    setObjectName(m_id);
    // A new button is not visible yet, so setting the role registers nothing; the tracker picks
    // the button up at its Show event.
    setProperty("dwellRole", QStringLiteral("panel"));
    setProperty("dwellCornerRadius", cornerRadius);
    setProperty("dwellCircular", circular);
}

// An invalid QVariant removes the dynamic property. The tracker sees that change, finds no role
// and unregisters the button; arming it again while it is visible registers it anew.
void DwellControlButton::setDwellArmed(bool armed)
{
    if (armed == m_armed)
        return;
    m_armed = armed;
    // Unarmed, the control is no dwell target at all: nothing registers it.
    setProperty("dwellRole", armed ? QVariant(QStringLiteral("panel")) : QVariant());
    update();
}

void DwellControlButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The control's own drawing goes first, so the progress fill lies over it.
    if (m_paint)
        m_paint(p, *this);
    // Toolbar buttons are given neither progress nor accent, so the check below leaves them
    // without a fill.
    const bool filled = DwellTargetID::isMenuControl(m_id) || m_id == DwellTargetID::puckRestore;
    if (filled && progress && accent)
        paintDwellProgressFill(p, QRectF(rect()), m_circular ? 999 : m_cornerRadius, progress(), accent());
}

// --- Scroll menu --------------------------------------------------------------------------------

DwellScrollMenuView::DwellScrollMenuView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent)
    : QWidget(parent), m_dwell(dwell), m_prefs(prefs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(DwellScrollMenuMetrics::width), int(DwellScrollMenuMetrics::height));
    m_exit = new DwellControlButton(DwellTargetID::scrollDone, 8, true, [this](QPainter& p, const DwellControlButton& b) {
        const auto theme = DwellLook::palette(m_prefs);
        const bool armed = b.isDwellArmed();
        // Half of the 1 px outline lies outside the path: inset by 0.5, the circle runs from 0.5
        // to 43.5 and its stroke just fits the 44 px button.
        const QRectF circle = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme.panelSurface, armed ? 0.32 : 0.16));
        p.drawEllipse(circle);
        SymbolGlyphs::draw(p, armed ? QStringLiteral("xmark") : QStringLiteral("pause.fill"), QRectF(b.rect()), 13,
                           withOpacity(theme.ink, armed ? 0.8 : 0.35));
        p.setPen(QPen(withOpacity(theme.ink, armed ? 0.3 : 0.15), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }, this);
    // Relies on the fixed size set above, since width() and height() are read here. In the 150 ×
    // 104 view the exit lands at (53, 30).
    m_exit->setGeometry((width() - 44) / 2, (height() - 44) / 2, 44, 44);
    m_exit->progress = [this] { return m_dwell.progress(DwellTargetID::scrollDone); };
    m_exit->accent = [this] { return DwellLook::palette(m_prefs).accent; };
    // Disarming only takes the dwell role away and the button still receives mouse clicks, so the
    // handler has to check the state itself.
    connect(m_exit, &QAbstractButton::clicked, this, [this] {
        if (m_exit->isDwellArmed())
            m_dwell.closeMenu();
    });
    // Taken by reference, so the new animators are stored in m_arrows itself.
    for (auto*& arrow : m_arrows) {
        arrow = new HoverAnimator(this);
        connect(arrow, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
    }
    connect(&dwell, &DwellController::changed, this, &DwellScrollMenuView::sync);
    // Takes over the controller's present state without waiting for its next change. It must come
    // last, because sync() uses the exit and all four animators.
    sync();
}

void DwellScrollMenuView::setReduceMotion(bool reduceMotion)
{
    // Applies from the next change of a hint; a fade already running goes on to its end.
    m_reduceMotion = reduceMotion;
}

double DwellScrollMenuView::arrowProgress(Arrow arrow) const
{
    // The enum value is the index, so Arrow, m_arrows and the list in sync() must keep the same
    // order: up, down, left, right.
    return m_arrows[int(arrow)]->progress();
}

void DwellScrollMenuView::sync()
{
    m_exit->setDwellArmed(m_dwell.scrollExitArmed());
    // An arrow lights up and dims with an ease-out of 0.12 s.
    const DwellScrollHint hint = m_dwell.scrollHint();
    const bool lit[] = {hint.up, hint.down, hint.left, hint.right};
    // An animator ignores a state it already has, so frequent calls with the same hint do not
    // restart its fade.
    for (int i = 0; i < 4; ++i)
        m_arrows[i]->setHovering(lit[i], m_reduceMotion);
    update();
    // setDwellArmed() repaints only when the state flips, but the progress fill also moves between
    // flips.
    m_exit->update();
}

double DwellScrollMenuView::borderOpacity() const
{
    // Switches at once with the hint, while the arrows fade.
    return m_dwell.scrollHint().any() ? 0.55 : 0.3;
}

void DwellScrollMenuView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto theme = DwellLook::palette(m_prefs);
    // Inset by half of the 1.5 px border, so the stroke is not cut off at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.panelSurface, 0.16));
    p.drawRoundedRect(shape, 16, 16);

    // In the 150 × 104 view the inset runs from (8, 8) to (142, 96), which puts the arrow centres
    // at (75, 18), (75, 86), (18, 52) and (132, 52).
    const QRectF inset = QRectF(rect()).adjusted(8, 8, -8, -8);
    const double box = 20;
    const struct
    {
        Arrow arrow;
        const char16_t* symbol;
        QPointF centre;
    } arrows[] = {
        {Arrow::up, u"chevron.up", {inset.center().x(), inset.top() + box / 2}},
        {Arrow::down, u"chevron.down", {inset.center().x(), inset.bottom() - box / 2}},
        {Arrow::left, u"chevron.left", {inset.left() + box / 2, inset.center().y()}},
        {Arrow::right, u"chevron.right", {inset.right() - box / 2, inset.center().y()}},
    };
    for (const auto& arrow : arrows) {
        const double lit = arrowProgress(arrow.arrow);
        // Grows from 15 to 18.75 when fully lit, which still fits the box of 20.
        const double size = 15 * (1 + 0.25 * lit);
        const QRectF glyph(arrow.centre - QPointF(box / 2, box / 2), QSizeF(box, box));
        const QString symbol = QString::fromUtf16(arrow.symbol);
        const QColor dim = withOpacity(theme.ink, 0.45);
        // Blends linearly, alpha included: with opaque ink and accent, a half-lit arrow has the
        // alpha 0.45 + 0.55 × 0.5 = 0.725.
        const auto mix = [lit](double a, double b) { return float(a + (b - a) * lit); };
        const QColor colour = QColor::fromRgbF(mix(dim.redF(), theme.accent.redF()), mix(dim.greenF(), theme.accent.greenF()),
                                               mix(dim.blueF(), theme.accent.blueF()), mix(dim.alphaF(), theme.accent.alphaF()));
        // The dark copy half a pixel lower is drawn first and sets the arrow off from whatever
        // shows through the nearly transparent panel.
        SymbolGlyphs::draw(p, symbol, glyph.translated(0, 0.5), size, withOpacity(Qt::black, 0.35));
        SymbolGlyphs::draw(p, symbol, glyph, size, colour);
    }
    // Without clearing the brush, the border's rounded rectangle could be filled over the arrows.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(theme.accent, borderOpacity()), 1.5));
    p.drawRoundedRect(shape, 16, 16);
}

// --- Options menu -------------------------------------------------------------------------------

DwellOptionsMenuView::DwellOptionsMenuView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent)
    : QWidget(parent), m_prefs(prefs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int index = 0;
    for (const auto& face : DwellLook::actionFaces) {
        const QString symbol = QString::fromUtf16(face.symbol), title = QString::fromUtf16(face.title);
        auto* item = new DwellControlButton(DwellTargetID::optionsPrefix + toRaw(face.action), 8, false,
                                            [this, symbol, title](QPainter& p, const DwellControlButton& b) {
            const auto theme = DwellLook::palette(m_prefs);
            p.setPen(Qt::NoPen);
            p.setBrush(theme.keyFill);
            p.drawRoundedRect(QRectF(b.rect()), 8, 8);
            const QFont titleFont = systemFont(9, QFont::Medium);
            const QFontMetricsF metrics(titleFont);
            const QRectF titleBox(2, 0, b.width() - 4, metrics.height() * 2);
            // The width of the box decides where the title wraps; the height found here then
            // centres symbol and title as one block.
            const QRectF textRect = metrics.boundingRect(titleBox, Qt::AlignHCenter | Qt::TextWordWrap, title);
            const double stack = 15 + 4 + textRect.height();
            // The stack is a symbol of 15, a gap of 4 and the title. In a button 44 high with a
            // title 11 high it measures 30, so the symbol starts at 7 and the title at 7 + 19 =
            // 26.
            const double top = (b.height() - stack) / 2;
            SymbolGlyphs::draw(p, symbol, QRectF(0, top, b.width(), 15), 13, theme.ink);
            p.setPen(theme.ink);
            p.setFont(titleFont);
            p.drawText(QRectF(2, top + 19, b.width() - 4, textRect.height()), Qt::AlignHCenter | Qt::TextWordWrap, title);
        }, this);
        item->setToolTip(title);
        item->setMinimumSize(10, 44);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // The id is copied into the closure, but the controller is held by reference.
        item->progress = [&dwell, id = item->dwellID()] { return dwell.progress(id); };
        item->accent = [this] { return DwellLook::palette(m_prefs).accent; };
        connect(item, &QAbstractButton::clicked, this, [&dwell, action = face.action] { dwell.fireOptionsSelection(action); });
        // Fills row by row: index 5 goes to row 2, column 1, and the seventh item, index 6, stands
        // alone at the left of row 3.
        grid->addWidget(item, index / 2, index % 2);
        m_items.append(item);
        ++index;
    }
    // Equal stretch shares out what margins and gap leave: 220 − 20 − 8 = 192, so 96 for each
    // column.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    setFixedWidth(menuWidth);
    // Read after all items are in the grid. Four rows of 44, three gaps of 6 and two margins of 10
    // make 214.
    setFixedHeight(grid->sizeHint().height());
    connect(&dwell, &DwellController::changed, this, [this] {
        for (auto* item : std::as_const(m_items))
            item->update();
    });
}

void DwellOptionsMenuView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto theme = DwellLook::palette(m_prefs);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.panelSurface, 0.96));
    p.drawRoundedRect(shape, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(theme.ink, 0.12), 1));
    p.drawRoundedRect(shape, 12, 12);
}

// --- Toolbar ------------------------------------------------------------------------------------

DwellToolbarView::DwellToolbarView(DwellController& dwell, const UserPreferences& prefs, QWidget* parent)
    : QWidget(parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("dwell-toolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width, so a narrow panel scrolls it instead of squeezing the buttons.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Viewport and scroll area stay clear so that the rounded plate from paintEvent() shows behind
    // the buttons.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // Has no parent at first; setWidget() below hands it to the scroll area, which then owns it.
    m_row = new QWidget;
    m_row->setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QHBoxLayout(m_row);
    for (const auto& face : DwellLook::actionFaces) {
        const QString symbol = QString::fromUtf16(face.symbol);
        const DwellAction action = face.action;
        auto* button = new DwellControlButton(DwellTargetID::toolbarPrefix + toRaw(action), 8, false,
                                              [this, symbol, action](QPainter& p, const DwellControlButton& b) {
            const auto theme = DwellLook::palette(m_prefs);
            // The chrome scale acts on radius and symbol, the font scale on the symbol alone: at
            // 1.5 and 1.2 the symbol is drawn at 18 × 1.8 = 32.4.
            const double cs = m_chromeScale, fs = m_prefs.themeFontScale();
            const double r = (m_prefs.luxuryThemeEnabled() ? 10 : 8) * cs;
            const bool current = m_prefs.dwellAction() == action;
            const QRectF shape = QRectF(b.rect()).adjusted(0.7, 0.7, -0.7, -0.7);
            p.setPen(current ? QPen(withOpacity(theme.accent, 0.45), 1.4) : QPen(Qt::NoPen));
            p.setBrush(current ? withOpacity(theme.accentSoft, 0.7) : withOpacity(theme.keyFill, 0.94));
            p.drawRoundedRect(shape, r, r);
            SymbolGlyphs::draw(p, symbol, QRectF(b.rect()), 18 * cs * fs, current ? theme.accent : theme.ink);
        }, m_row);
        button->setToolTip(QString::fromUtf16(face.title));
        // The mark is not moved here; it follows once the preference itself changes.
        connect(button, &QAbstractButton::clicked, this, [&dwell, action] { dwell.selectAction(action); });
        m_layout->addWidget(button);
        m_buttons.append(button);
    }
    m_scroll->setWidget(m_row);
    // All buttons repaint, since the old choice loses its mark as the new one gains it.
    connect(&prefs, &UserPreferences::dwellActionChanged, this, [this] {
        for (auto* button : std::as_const(m_buttons))
            button->update();
    });
    relayout();
}

void DwellToolbarView::setScales(double panelScale, double chromeScale)
{
    // The panel scale shapes only the plate's corner radius; sizes and spacing follow the chrome
    // scale.
    m_panelScale = panelScale;
    m_chromeScale = chromeScale;
    relayout();
}

// Derives all sizes from the chrome scale and the luxury setting. At scale 1 without luxury the
// row is 7 × 44 + 6 × 6 + 2 × 6 = 356 wide and 36 + 2 × 5 = 46 high.
void DwellToolbarView::relayout()
{
    const double cs = m_chromeScale;
    const bool lux = m_prefs.luxuryThemeEnabled();
    const int h = int(std::lround((lux ? 8 : 6) * cs)), v = int(std::lround((lux ? 6 : 5) * cs));
    m_layout->setContentsMargins(h, v, h, v);
    m_layout->setSpacing(int(std::lround(6 * cs)));
    const QSize buttonSize(int(std::lround(44 * cs)), int(std::lround(36 * cs)));
    for (auto* button : std::as_const(m_buttons)) {
        button->setFixedSize(buttonSize);
        // Keeps the published radius equal to the one the paint closure works out for itself.
        button->setProperty("dwellCornerRadius", (lux ? 10 : 8) * cs);
    }
    // The scroll area does not resize its widget, so the row has to take its new size here.
    m_row->adjustSize();
    setFixedHeight(m_row->sizeHint().height());
    // A resize event comes only when the size changes, and for a hidden widget not before it is
    // shown, so the scroll area is fitted here as well.
    m_scroll->setGeometry(rect());
    updateGeometry();
    update();
}

QSize DwellToolbarView::sizeHint() const
{
    // The width at which the whole row fits without scrolling.
    return {m_row->sizeHint().width(), m_row->sizeHint().height()};
}

void DwellToolbarView::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
}

void DwellToolbarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = (m_prefs.luxuryThemeEnabled() ? 12 : 10) * m_panelScale;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(DwellLook::palette(m_prefs).keyFill, 0.55));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}
