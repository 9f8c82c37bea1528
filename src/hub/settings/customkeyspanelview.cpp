/*
 * Builds the hub page that explains custom keys, opens the panel editor, toggles the keyboard's
 * Panels button and previews the keys of the first panel. The constructor lays out three cards and
 * ends with a refresh(), which is also the single path for later updates: the store's
 * collectionChanged calls it directly, and the session's changed goes through a HubLiveRefresh.
 * refresh() reads the preferences and the store, then hands new cells to the grid when the keys or
 * their colours differ from what was last shown. The grid owns its cells and places them by hand,
 * without a layout, so its column arithmetic has to agree between measuring and placing.
 */
#include "hub/settings/customkeyspanelview.h"

#include "hub/hubliverefresh.h"
#include "hub/hubsession.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubsurfaces.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/panels/customkeyface.h"
#include "panels/custompanelstore.h"
#include "typing/murnavelnotifications.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Word wrap makes the label's height depend on its width, which is why the cards that hold these
// texts align their content to the top.
QLabel* wrappingText(const QString& text, double size, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    styleHubLabel(label, size, QFont::Normal, colour);
    return label;
}

QLabel* title(const QString& text, double size)
{
    auto* label = new QLabel(text);
    styleHubLabel(label, size, QFont::DemiBold, HubDesignTokens::ink());
    return label;
}

} // namespace

// The face is painted and has no child label, so the accessible name is the one thing a screen
// reader gets from the cell. The fixed height equals the row height the grid calculates with.
CustomKeyCell::CustomKeyCell(const PanelButtonStyle& style, const DesignTokens::ThemePalette& palette, QWidget* parent)
    : QWidget(parent), m_style(style), m_palette(palette)
{
    setAccessibleName(CustomKeyFace::accessibleName(style));
    setFixedHeight(CustomKeyGrid::cellHeight);
}

void CustomKeyCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CustomKeyFace face{m_style, m_palette};
    face.edged = true;   // the card is as light as a key
    // The inset of one pixel on each side leaves room for the edge, which would otherwise be
    // clipped at the widget's border.
    face.draw(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

CustomKeyGrid::CustomKeyGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height follows from the width, since a narrower page means fewer
    // columns and more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// n columns need n * 110 + (n - 1) * 8 pixels, so adding one gap to the width lets it be divided
// by 118. A width of 346 gives 354 / 118 = 3 columns, 345 gives 2. The lower bound of 1 keeps the
// divisions in heightForWidth() and place() valid for widths down to zero.
int CustomKeyGrid::columns(int width)
{
    return std::max(1, (width + gap) / (minimumCellWidth + gap));
}

int CustomKeyGrid::heightForWidth(int width) const
{
    if (m_cells.isEmpty())
        return 0;
    // Rounds up, so a partly filled last row counts in full. Seven cells at width 346 make (7 + 3
    // - 1) / 3 = 3 rows, and 3 * 40 + 2 * 8 = 136 pixels.
    const int rows = int((m_cells.size() + columns(width) - 1) / columns(width));
    return rows * cellHeight + (rows - 1) * gap;
}

// Describes the narrowest arrangement, a single column; a wider grid gets its real height from
// heightForWidth().
QSize CustomKeyGrid::sizeHint() const
{
    return {minimumCellWidth, heightForWidth(minimumCellWidth)};
}

// Takes ownership of the cells and deletes the previous ones at once. The list must therefore hold
// new widgets, never ones the grid already has, and pointers taken earlier from cells() are
// invalid afterwards.
void CustomKeyGrid::setCells(const QList<QWidget*>& cells)
{
    qDeleteAll(m_cells);
    m_cells = cells;
    for (QWidget* cell : cells) {
        cell->setParent(this);
        // A widget given to a parent that is already visible stays hidden until it is shown.
        cell->show();
    }
    // New cells cause no resize event when the grid keeps its size, so they are placed here;
    // updateGeometry() then lets the layout ask for the new height.
    place();
    updateGeometry();
}

void CustomKeyGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CustomKeyGrid::place()
{
    const int count = columns(width());
    // Shares the width left after the gaps equally. The width stays fractional until each cell is
    // placed, so rounding does not add up across a row: at 402 pixels a cell is 128.67 wide and
    // the columns start at 0, 136 and 273.
    const double cellWidth = (width() - (count - 1) * gap) / double(count);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const int row = int(i / count);
        const int column = int(i % count);
        m_cells.at(i)->setGeometry(int(column * (cellWidth + gap)), row * (cellHeight + gap), int(cellWidth), cellHeight);
    }
}

CustomKeysPanelView::CustomKeysPanelView(HubSession& session, CustomPanelStore& store, QWidget* parent)
    : QWidget(parent), m_session(session), m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 5, 5);
    column->setSpacing(18);

    auto* intro = new HubCard(18, this);
    // The texts wrap and the grid fills the card's width.
    intro->contentLayout()->setAlignment(Qt::AlignTop);
    intro->contentLayout()->setSpacing(10);
    intro->addContent(title(QStringLiteral("Make your own keys"), 18));
    intro->addContent(wrappingText(QStringLiteral("Add keys under the keyboard that type a saved phrase, press a shortcut, "
                                                  "scroll the page, open an app, or run a Shortcut. They work with dwell "
                                                  "and switch scanning too."),
                                   13, HubDesignTokens::ink2()));
    m_editor = new CustomKeysEditorButton(QStringLiteral("Open Panel Editor"));
    markDwellTarget(m_editor, QStringLiteral("custom-keys-open-editor"), "key", 8);
    m_editor->setCursor(Qt::PointingHandCursor);
    m_editor->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; "
                                           "padding: 6px 14px; font-weight: 600; }")
                                .arg(HubDesignTokens::violet().name()));
    connect(m_editor, &QAbstractButton::clicked, this,
            [this] { m_session.post(MurnavelNotification::openPanelEditor()); });
    // Left alignment keeps the button at its own width instead of stretching it across the card.
    intro->contentLayout()->addWidget(m_editor, 0, Qt::AlignLeft);
    column->addWidget(intro);

    auto* panels = new HubCard(18, this);
    // The texts wrap and the grid fills the card's width.
    panels->contentLayout()->setAlignment(Qt::AlignTop);
    panels->contentLayout()->setSpacing(8);
    auto* switchRow = new QWidget;
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(10);
    m_switch = new CustomKeysPanelsSwitch(switchRow);
    markDwellTarget(m_switch, QStringLiteral("custom-keys-show-panels-button"), "key", 8);
    m_switch->setAccessibleName(QStringLiteral("Show a Panels button on the keyboard"));
    auto* switchText = new QLabel(QStringLiteral("Show a Panels button on the keyboard"), switchRow);
    styleHubLabel(switchText, 13, QFont::Normal, HubDesignTokens::ink());
    switchLayout->addWidget(m_switch);
    switchLayout->addWidget(switchText);
    switchLayout->addStretch(1);
    // The preference is written first, then refresh() sets the switch from what the preferences
    // now hold. Because setChecked() does not emit clicked, this cannot loop.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_session.bindings().showPanelsButtonBinding().set(on);
        refresh();
    });
    panels->addContent(switchRow);
    panels->addContent(wrappingText(QStringLiteral("Panels always open from the keyboard's ⋯ menu. Turn this on if you "
                                                   "use switch scanning or dwell: the button can be scanned and dwelled "
                                                   "on, menus can't."),
                                    12, HubDesignTokens::ink2()));
    column->addWidget(panels);

    auto* keys = new HubCard(18, this);
    // The texts wrap and the grid fills the card's width.
    keys->contentLayout()->setAlignment(Qt::AlignTop);
    keys->contentLayout()->setSpacing(10);
    keys->addContent(title(QStringLiteral("Your keys"), 14));
    m_empty = new QLabel(QStringLiteral("No custom keys yet."));
    styleHubLabel(m_empty, 13, QFont::Normal, HubDesignTokens::ink3());
    keys->addContent(m_empty);
    m_grid = new CustomKeyGrid;
    m_grid->setObjectName(QStringLiteral("custom-keys-grid"));
    keys->addContent(m_grid);
    column->addWidget(keys);
    column->addStretch(1);

    connect(&store, &CustomPanelStore::collectionChanged, this, &CustomKeysPanelView::refresh);
    auto* live = new HubLiveRefresh(this, [this] { refresh(); });
    connect(&session, &HubSession::changed, live, &HubLiveRefresh::request);
    refresh();
}

void CustomKeysPanelView::refresh()
{
    // Set before the early return below, because the preference can change while keys and colours
    // stay the same.
    m_switch->setChecked(m_session.preferences().showPanelsButton());
    const QList<CustomPanel>& panels = m_store.collection().panels;
    const QList<PanelButton> buttons = panels.isEmpty() ? QList<PanelButton>() : panels.first().buttons;
    m_empty->setVisible(buttons.isEmpty());
    m_grid->setVisible(!buttons.isEmpty());
    const DesignTokens::ThemePalette palette =
        DesignTokens::palette(m_session.preferences().themePreset(), m_session.preferences());
    // The cells are rebuilt only when the keys or the colours they are drawn in change.
    const QStringList colours{palette.keyFill.name(), palette.ink.name(), palette.keyOuterStroke.name()};
    // The first call always gets past this test: m_shownColours starts empty, while colours has
    // three entries.
    if (buttons == m_shownButtons && colours == m_shownColours)
        return;
    m_shownButtons = buttons;
    m_shownColours = colours;
    QList<QWidget*> cells;
    for (const PanelButton& button : buttons)
        cells.append(new CustomKeyCell(button.style, palette));
    m_grid->setCells(cells);
}
