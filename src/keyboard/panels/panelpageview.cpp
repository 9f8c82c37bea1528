/*
 * Builds the page for the route on top of the navigator's stack. Changes of the navigator, the
 * collection, the theme preset or the panel scale lead to rebuild(), which restyles the header,
 * remakes the list cells, settles what is visible and ends in relayout(); a resize runs only
 * relayout(). The buttons do not alter the page themselves: they call the coordinator, and its
 * navigatorChanged signal leads back to rebuild(). Visibility has to be settled before the layout,
 * since the Back button decides where the title starts.
 */
#include "keyboard/panels/panelpageview.h"

#include "keyboard/panels/customkeyssession.h"
#include "keyboard/panels/customkeysstripview.h"
#include "keyboard/panels/panelpagebutton.h"
#include "panels/floatingpanelscoordinator.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int listColumns = 3;

QString panelName(const CustomPanel& panel)
{
    return panel.name.isEmpty() ? QStringLiteral("Untitled panel") : panel.name;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

PanelPageView::PanelPageView(CustomKeysSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("panel-page"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The button actions capture this reference, so the coordinator must live as long as the page.
    FloatingPanelsCoordinator& coordinator = m_session.floatingPanels();
    m_back = new PanelPageButton(m_session, QStringLiteral("chevron.left"), QStringLiteral("Back"),
                                 FloatingControl::back(), QStringLiteral("panel-page-back"),
                                 [&coordinator] { coordinator.goBack(); }, this);
    m_keyboard = new PanelPageButton(m_session, QStringLiteral("keyboard"), QStringLiteral("Keyboard"),
                                     FloatingControl::keyboard(), QStringLiteral("panel-page-keyboard"),
                                     [&coordinator] { coordinator.close(); }, this);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_empty = new QLabel(emptyListText(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the content's size alone; layOutList() sets it from the number of
    // cells.
    m_list->setWidgetResizable(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below takes ownership.
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    m_list->setWidget(m_listContent);
    m_keys = new CustomKeysStripView(m_session, this);

    connect(&coordinator, &FloatingPanelsCoordinator::navigatorChanged, this, &PanelPageView::rebuild);
    connect(&m_session, &CustomKeysSession::collectionChanged, this, &PanelPageView::rebuild);
    connect(&m_session.preferences(), &UserPreferences::themePresetChanged, this, &PanelPageView::rebuild);
    rebuild();
}

QString PanelPageView::title(const PanelNavigator& navigator, const std::optional<CustomPanel>& current)
{
    // The empty test has to come first, as last() may not be called on an empty stack.
    if (navigator.stack.isEmpty() || std::holds_alternative<PanelNavigator::List>(navigator.stack.last()))
        return QStringLiteral("Panels");
    return current ? panelName(*current) : QStringLiteral("Untitled panel");
}

QString PanelPageView::emptyListText()
{
    return tr("No panels yet. Add one in the Panel Editor.");
}

QString PanelPageView::shownTitle() const
{
    return m_title->text();
}

void PanelPageView::setPanelScale(double scale)
{
    // KeyboardGridWithStrip passes the scale on at each of its layouts, so an unchanged value must
    // not throw away and remake the list cells.
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    rebuild();
}

void PanelPageView::rebuild()
{
    const FloatingPanelsCoordinator& coordinator = m_session.floatingPanels();
    const PanelNavigator& navigator = coordinator.navigator();
    const std::optional<CustomPanel> current = coordinator.currentPanel();
    const double s = m_panelScale;
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);

    PanelPageButton::Look header;
    header.symbolSize = 13 * s;
    header.titleSize = 12 * s;
    header.spacing = 4 * s;
    header.padding = 10 * s;
    header.cornerRadius = 7 * s;
    m_back->setLook(header);
    m_keyboard->setLook(header);
    // With a single route there is nothing to go back to; Keyboard still closes the page.
    m_back->setVisible(navigator.stack.size() >= 2);

    m_title->setText(title(navigator, current));
    QFont titleFont;
    titleFont.setPixelSize(std::max(1, qRound(14 * s)));
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, palette.ink);
    m_title->setPalette(titlePalette);

    QFont emptyFont;
    emptyFont.setPixelSize(std::max(1, qRound(13 * s)));
    m_empty->setFont(emptyFont);
    QPalette emptyPalette = m_empty->palette();
    QColor dimInk = palette.ink;
    dimInk.setAlphaF(0.7f);
    emptyPalette.setColor(QPalette::WindowText, dimInk);
    m_empty->setPalette(emptyPalette);

    const bool onList = !navigator.stack.isEmpty() && std::holds_alternative<PanelNavigator::List>(navigator.stack.last());
    const bool onPanel = !navigator.stack.isEmpty() && !onList;

    // The list: one cell per listed panel, in collection order. Old cells go later, as the one
    // that was clicked may still be running its action.
    for (PanelPageButton* cell : std::as_const(m_cells)) {
        // deleteLater() acts only once control is back in the event loop, so the old cells are
        // hidden now or they would lie among the new ones until then.
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    if (onList) {
        // Held in a local so that the panel pointers looked up in it stay valid through the loop.
        const PanelCollection collection = m_session.collection();
        FloatingPanelsCoordinator& mutableCoordinator = m_session.floatingPanels();
        PanelPageButton::Look look;
        look.symbolSize = 15 * s;
        look.symbolWeight = QFont::Normal;
        look.titleSize = 15 * s;
        look.spacing = 8 * s;
        look.padding = 8 * s;
        look.cornerRadius = 7 * s;
        for (const QUuid& id : coordinator.listedPanelIDs()) {
            // A listed id without a panel gets no cell. If that leaves no cells at all, the empty
            // text shows instead of the list.
            const CustomPanel* panel = collection.panel(id);
            if (!panel)
                continue;
            // The action captures the id by value and not the panel pointer, since it runs long
            // after the local collection is gone.
            auto* cell = new PanelPageButton(m_session, QStringLiteral("square.grid.2x2"), panelName(*panel),
                                             FloatingControl::openPanel(id), QStringLiteral("panel-page-open-") + uuidText(id),
                                             [&mutableCoordinator, id] { mutableCoordinator.open(id); }, m_listContent);
            cell->setLook(look);
            cell->setAccessibleName(QStringLiteral("Open ") + panelName(*panel));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            cell->show();
            m_cells.append(cell);
        }
    }
    m_list->setVisible(onList && !m_cells.isEmpty());
    m_empty->setVisible(onList && m_cells.isEmpty());

    // If the panel on top is gone, the keys are hidden and the content area stays blank under the
    // "Untitled panel" title.
    m_keys->setVisible(onPanel && current.has_value());
    m_keys->setPanelScale(s);
    if (onPanel && current)
        m_keys->setPanel(*current);
    relayout();
}

QRect PanelPageView::headerRect() const
{
    // 34 at scale 1; at scale 0.5 the 17 is lifted to the minimum of 24.
    return {0, 0, width(), qRound(std::max(34 * m_panelScale, 24.0))};
}

void PanelPageView::relayout()
{
    const double s = m_panelScale;
    const QRect header = headerRect();
    const int gap = qRound(8 * s);
    int x = 0;
    // Asked relative to the page, because the layout also runs while the page itself is hidden.
    // Without Back, the title starts at the left edge.
    if (m_back->isVisibleTo(this)) {
        m_back->setGeometry(x, header.top(), m_back->sizeHint().width(), header.height());
        x += m_back->width() + gap;
    }
    const int keyboardWidth = m_keyboard->sizeHint().width();
    // Right-aligned, but not further left than x: on a very narrow page the button runs off the
    // right edge and does not cover Back.
    m_keyboard->setGeometry(std::max(x, width() - keyboardWidth), header.top(), keyboardWidth, header.height());
    const int titleRight = m_keyboard->x() - std::max(gap, 4);
    m_title->setGeometry(x, header.top(), std::max(0, titleRight - x), header.height());

    // QRect::bottom() is the last row inside the rectangle, hence the + 1. At scale 1 that is 33 +
    // 1 + 8 = 42.
    const int top = header.bottom() + 1 + qRound(std::max(8 * s, 4.0));
    const QRect content(0, top, width(), std::max(0, height() - top));
    // The empty text, the list and the keys share one rectangle; rebuild() shows at most one of
    // them.
    m_empty->setGeometry(content);
    m_list->setGeometry(content);
    m_keys->setGeometry(content);
    // Comes after the list has its geometry, as it reads the viewport's width.
    layOutList();
}

void PanelPageView::layOutList()
{
    const double s = m_panelScale;
    const double spacing = 6 * s;
    const int width = std::max(1, m_list->viewport()->width());
    // A viewport 312 wide at scale 1 gives (312 - 12) / 3 = 100, so the columns start at 0, 106
    // and 212.
    const double columnWidth = std::max(10.0, (width - spacing * (listColumns - 1)) / listColumns);
    const double cellHeight = std::max(48 * s, 1.0);
    double y = 0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int column = i % listColumns;
        // Steps down at the first cell of each row but the first: at scale 1, cells 0 to 2 sit at
        // 0 and cells 3 to 5 at 54.
        if (column == 0 && i > 0)
            y += cellHeight + spacing;
        const double left = column * (columnWidth + spacing);
        // The width is the difference of the two rounded edges, so rounding errors do not add up
        // across the columns.
        m_cells[i]->setGeometry(qRound(left), qRound(y), qRound(left + columnWidth) - qRound(left), qRound(cellHeight));
    }
    // y is the top of the last row: four cells at scale 1 give 54 + 48 = 102.
    const int contentHeight = m_cells.isEmpty() ? 0 : qRound(y + cellHeight);
    m_listContent->resize(width, contentHeight);
}

void PanelPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}
