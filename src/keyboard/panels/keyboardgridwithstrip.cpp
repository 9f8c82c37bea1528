/*
 * Shows either the key grid with the strip under it or the floating panel page, and divides the
 * height between grid and strip. A change of the navigator or the collection runs refresh(), which
 * picks the visible children, hands the strip its panel, lays out and then emits the fit request.
 * A resize runs only the layout.
 */
#include "keyboard/panels/keyboardgridwithstrip.h"

#include "keyboard/keyboardgridview.h"
#include "keyboard/panelgeometry.h"
#include "keyboard/panels/customkeyssession.h"
#include "keyboard/panels/customkeysstripview.h"
#include "keyboard/panels/panelpageview.h"
#include "panels/floatingpanelscoordinator.h"

#include <algorithm>

namespace {

// The store keeps the strip first; a collection without panels shows the keyboard alone.
std::optional<CustomPanel> stripPanel(const PanelCollection& collection)
{
    if (collection.panels.isEmpty())
        return std::nullopt;
    return collection.panels.first();
}

} // namespace

KeyboardGridWithStrip::KeyboardGridWithStrip(CustomKeysSession& session, KeyboardGridView* grid, QWidget* parent)
    : QWidget(parent), m_session(session), m_grid(grid)
{
    setObjectName(QStringLiteral("key-area"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_grid->setParent(this);
    m_grid->show();
    m_strip = new CustomKeysStripView(m_session, this);
    m_strip->setObjectName(QStringLiteral("custom-keys-strip"));
    m_page = new PanelPageView(m_session, this);

    connect(&m_session.floatingPanels(), &FloatingPanelsCoordinator::navigatorChanged, this, &KeyboardGridWithStrip::refresh);
    connect(&m_session, &CustomKeysSession::collectionChanged, this, &KeyboardGridWithStrip::refresh);
    // This first refresh emits fitRequested before a receiver can have connected, so the owner has
    // to call fitRequest() for the initial state.
    refresh();
}

int KeyboardGridWithStrip::stripKeyboardRows(qint64 gridRows)
{
    // Clamped first: a hand-edited file may hold any number.
    const qint64 rows = std::clamp<qint64>(gridRows, 0, 12);
    // Four grid rows share one keyboard row, rounded up: 4 gives 7 / 4 = 1, 5 gives 8 / 4 = 2, 12
    // gives 15 / 4 = 3. Zero rows would give 0, which max() lifts to 1.
    return std::max(1, int((rows + 3) / 4));
}

double KeyboardGridWithStrip::rowHeight(double height, int keyboardRows, int stripRows, double panelScale)
{
    const int rows = keyboardRows + stripRows;
    const double gap = PanelGeometry::rowGap(panelScale);
    // There is one gap fewer than rows: height 230 with 4 + 1 rows and a gap of 5 gives (230 - 20)
    // / 5 = 42. A height smaller than the gaps gives 0, not a negative height.
    return std::max(0.0, (height - (rows - 1) * gap) / rows);
}

bool KeyboardGridWithStrip::isShowingPage() const
{
    return !m_session.floatingPanels().navigator().stack.isEmpty();
}

PanelFitRequest KeyboardGridWithStrip::fitRequest() const
{
    const FloatingPanelsCoordinator& coordinator = m_session.floatingPanels();
    const auto& stack = coordinator.navigator().stack;
    PanelFitRequest request;
    request.stackEmpty = stack.isEmpty();
    request.lastRouteIsList = !stack.isEmpty() && std::holds_alternative<PanelNavigator::List>(stack.last());
    if (const auto current = coordinator.currentPanel())
        request.currentPanelSize = QSize(int(std::min<qint64>(current->size.columns, INT_MAX)),
                                         int(std::min<qint64>(current->size.rows, INT_MAX)));
    if (const auto strip = stripPanel(m_session.collection()); strip && !strip->buttons.isEmpty())
        request.stripRows = int(std::min<qint64>(strip->size.rows, INT_MAX));
    return request;
}

void KeyboardGridWithStrip::refresh()
{
    const bool page = isShowingPage();
    const auto strip = stripPanel(m_session.collection());
    m_page->setVisible(page);
    m_grid->setVisible(!page);
    // Visibility has to be set before relayout(), which reads it to decide whether the grid shares
    // the height.
    m_strip->setVisible(!page && strip && !strip->buttons.isEmpty());
    if (strip)
        m_strip->setPanel(*strip);
    relayout();
    Q_EMIT fitRequested(fitRequest());
}

void KeyboardGridWithStrip::relayout()
{
    // The panel view sets the grid's scale before it places this area.
    const double s = m_grid->panelScale();
    m_strip->setPanelScale(s);
    m_page->setPanelScale(s);
    const QRect all = rect();
    m_page->setGeometry(all);
    // isVisibleTo() also answers correctly while this area itself is still hidden, where
    // isVisible() would be false.
    if (!m_strip->isVisibleTo(this)) {
        m_grid->setGeometry(all);
        return;
    }
    const int c = std::max(1, int(m_grid->shownRows().size()));
    const int f = stripKeyboardRows(m_strip->panel().size.rows);
    const double g = PanelGeometry::rowGap(s);
    const double h = rowHeight(height(), c, f, s);
    // Continuing with height 230: the grid gets 3 * 5 + 4 * 42 = 183, and the strip starts at 188
    // with 42 left.
    const double gridHeight = (c - 1) * g + c * h;
    const double stripTop = gridHeight + g;
    m_grid->setGeometry(0, 0, width(), qRound(gridHeight));
    // The strip takes what is left below its rounded top, so rounding leaves no empty line at the
    // bottom.
    m_strip->setGeometry(0, qRound(stripTop), width(), std::max(0, height() - qRound(stripTop)));
}

void KeyboardGridWithStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}
