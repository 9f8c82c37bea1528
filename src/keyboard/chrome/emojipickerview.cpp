/*
 * Lays out a search bar, a tab strip and a grid that shares its place with an empty-state label,
 * and keeps them in step with the search text, the selected category and the preferences. Changes
 * of content run through refresh, which fills the grid from displayedEmojis; changes of appearance
 * run through applyLook, which hands one look to the child controls. Showing the widget picks the
 * opening category and hiding it clears the search. A chosen emoji travels from the grid through
 * choose to the insert handler and then out as a signal.
 */
#include "keyboard/chrome/emojipickerview.h"

#include "emoji/emojicatalog.h"
#include "keyboard/chrome/emojigrid.h"
#include "keyboard/chrome/emojikeybutton.h"
#include "keyboard/chrome/emojipickersymbolbutton.h"
#include "keyboard/chrome/emojipickertab.h"
#include "settings/userpreferences.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int outerPadding = 8;
constexpr int rowSpacing = 6;
constexpr double searchBarRadius = 9;
constexpr int tabScrollMs = 180;

// Lets the picker's own painting show through (scroll areas fill their viewports by default).
void makeTransparent(QWidget* widget)
{
    widget->setAutoFillBackground(false);
}

// The scroll bar's knob in the light or the dark style, so that it reads on the panel.
void setScrollerKnobStyle(QScrollBar* bar, bool light)
{
    const QString knob = light ? QStringLiteral("rgba(255, 255, 255, 0.5)") : QStringLiteral("rgba(0, 0, 0, 0.45)");
    bar->setProperty("knobStyle", light ? QStringLiteral("light") : QStringLiteral("dark"));
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                                      "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                                      " min-height: 24px; margin: 1px; }"
                                      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                                      " { background: transparent; }")
                           .arg(knob));
}

} // namespace

EmojiPickerView::EmojiPickerView(UserPreferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("emojiPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerPadding, outerPadding, outerPadding, outerPadding);
    layout->setSpacing(rowSpacing);

    // These builders create widgets that applyLook and refresh dereference, so they must run
    // before the two calls that end the constructor.
    buildSearchBar();
    buildTabStrip();

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_grid = new EmojiGrid;
    makeTransparent(m_grid);
    m_gridScroll = new QScrollArea(this);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area fits the grid to its viewport instead of leaving it at its own size, which
    // matters because there is no horizontal bar to reach a part that sticks out.
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_gridScroll->setFocusPolicy(Qt::NoFocus);
    m_gridScroll->setWidget(m_grid);
    makeTransparent(m_gridScroll->viewport());
    connect(m_grid, &EmojiGrid::emojiSelected, this, &EmojiPickerView::choose);

    layout->addWidget(m_searchBar);
    layout->addWidget(m_tabStrip);
    // The label and the grid have the same stretch, and refresh shows one and hides the other, so
    // the visible one fills the space left by the rows above.
    layout->addWidget(m_emptyLabel, 1);
    layout->addWidget(m_gridScroll, 1);

    // Anything the palette, the scale or the typeface depend on redraws the picker.
    connect(&m_preferences, &UserPreferences::themePresetChanged, this, &EmojiPickerView::applyLook);
    connect(&m_preferences, &UserPreferences::themeFontScaleChanged, this, &EmojiPickerView::applyLook);
    connect(&m_preferences, &UserPreferences::keyboardTypefaceChanged, this, &EmojiPickerView::applyLook);
    for (auto signal : {&UserPreferences::customPanelHexChanged, &UserPreferences::customKeyHexChanged,
                        &UserPreferences::customInkHexChanged, &UserPreferences::customAccentHexChanged})
        connect(&m_preferences, signal, this, &EmojiPickerView::applyLook);
    // This runs for a change of the recent list whichever tab is shown. On another tab refresh
    // finds the same emoji as before and leaves the grid and its scroll position alone.
    connect(&m_preferences, &UserPreferences::recentEmojisChanged, this, &EmojiPickerView::refresh);

    // The connections above report later changes only, so the first look and the first content are
    // set here.
    applyLook();
    refresh();
}

EmojiPickerView::~EmojiPickerView() = default;

void EmojiPickerView::buildSearchBar()
{
    m_searchBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);

    // An empty widget that reserves room in the row; the picker's paintEvent draws the glass at
    // its position. Mouse events pass through it to the bar below.
    m_magnifier = new QWidget(m_searchBar);
    m_magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_searchField = new QLineEdit(m_searchBar);
    m_searchField->setObjectName(QStringLiteral("emoji-search"));
    m_searchField->setAccessibleName(QStringLiteral("Search Emoji"));
    m_searchField->setPlaceholderText(QStringLiteral("Search Emoji"));
    m_searchField->setFrame(false);
    // The field takes focus from a click but not from the Tab key.
    m_searchField->setFocusPolicy(Qt::ClickFocus);
    // Sends the field's events through eventFilter, which reports a mouse press as
    // searchFieldActivated.
    m_searchField->installEventFilter(this);
    // m_clearButton is still null at this point. The lambda reads it when the text changes, and
    // nothing sets a text before the button is created below.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Shown for any character, spaces included, although spaces alone do not search.
        m_clearButton->setVisible(!text.isEmpty());
        refresh();
    });

    m_clearButton = new EmojiPickerSymbolButton(EmojiPickerSymbolButton::Symbol::clear,
                                                QStringLiteral("Clear search"), m_searchBar);
    m_clearButton->setVisible(false);
    // Clearing goes through the field's text, so the textChanged handler hides this button and
    // refreshes the grid.
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { setSearchText({}); });

    row->addWidget(m_magnifier);
    row->addWidget(m_searchField, 1);
    row->addWidget(m_clearButton);
}

void EmojiPickerView::buildTabStrip()
{
    m_tabStrip = new QWidget(this);
    auto* row = new QHBoxLayout(m_tabStrip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_previousButton = new EmojiPickerSymbolButton(EmojiPickerSymbolButton::Symbol::chevronLeft,
                                                   QStringLiteral("Previous category"), m_tabStrip);
    m_nextButton = new EmojiPickerSymbolButton(EmojiPickerSymbolButton::Symbol::chevronRight,
                                               QStringLiteral("Next category"), m_tabStrip);
    connect(m_previousButton, &QAbstractButton::clicked, this, [this] { scrollCategories(-1); });
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { scrollCategories(+1); });

    auto* tabs = new QWidget;
    makeTransparent(tabs);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(6);
    // Holds the row at its hinted size, so tabs that do not fit run past the viewport and can be
    // scrolled to instead of being squeezed.
    tabRow->setSizeConstraint(QLayout::SetFixedSize);
    // Recent comes first, then the catalog's order. categoryTabIDs must list the same order,
    // because scrollCategories uses one index for both lists.
    m_tabs.append(new EmojiPickerTab(recentTabID.toString(), QStringLiteral("Recent"), tabs));
    for (const EmojiCategory& category : EmojiCatalog::categories())
        m_tabs.append(new EmojiPickerTab(category.id, category.title, tabs));
    for (EmojiPickerTab* tab : std::as_const(m_tabs)) {
        tabRow->addWidget(tab);
        connect(tab, &QAbstractButton::clicked, this, [this, tab] { setSelectedCategoryID(tab->tabID()); });
    }

    m_tabScroll = new QScrollArea(m_tabStrip);
    m_tabScroll->setFrameShape(QFrame::NoFrame);
    // The hidden bar still keeps the range and the position; the chevrons scroll the strip by
    // setting its value.
    m_tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabScroll->setFocusPolicy(Qt::NoFocus);
    m_tabScroll->setWidget(tabs);
    makeTransparent(m_tabScroll->viewport());

    m_tabScrollAnimation = new QVariantAnimation(this);
    m_tabScrollAnimation->setDuration(tabScrollMs);
    m_tabScrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_tabScrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_tabScroll->horizontalScrollBar()->setValue(v.toInt()); });

    row->addWidget(m_previousButton);
    row->addWidget(m_tabScroll, 1);
    row->addWidget(m_nextButton);
}

void EmojiPickerView::setInsertEmojiHandler(std::function<void(const QString&)> handler)
{
    m_insertEmoji = std::move(handler);
}

// The flag acts in two ways: applyLook passes it to the controls inside the look, and
// scrollCategories reads the member directly.
void EmojiPickerView::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    applyLook();
}

// Reads the preferences afresh on each call. m_look is the copy last applied, and it is the one
// paintEvent uses.
EmojiPickerLook EmojiPickerView::look() const
{
    return {DesignTokens::palette(m_preferences.themePreset(), m_preferences), m_preferences.themeFontScale(),
            m_preferences.keyboardTypeface(), m_reduceMotion};
}

// Takes a new snapshot of the look and pushes it into the children. Tabs and symbol buttons ignore
// a look equal to the one they hold, so a repeated call costs them little.
void EmojiPickerView::applyLook()
{
    m_look = look();
    const auto& theme = m_look.theme;
    const double s = m_look.scale;

    const QFont fieldFont = DesignTokens::globalFont(13 * s, QFont::DemiBold, m_look.typeface);
    m_searchField->setFont(fieldFont);
    // Starting from the field's current palette leaves the roles not set below as they are.
    QPalette fieldPalette = m_searchField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, theme.ink);
    fieldPalette.setColor(QPalette::PlaceholderText, withOpacity(theme.ink, 0.5));
    fieldPalette.setColor(QPalette::Highlight, withOpacity(theme.accent, 0.35));
    fieldPalette.setColor(QPalette::HighlightedText, theme.ink);
    m_searchField->setPalette(fieldPalette);
    const int glyph = int(std::ceil(13 * s));
    m_magnifier->setFixedSize(glyph, glyph);
    m_clearButton->setLook(m_look);

    m_previousButton->setLook(m_look);
    m_nextButton->setLook(m_look);
    // The strip is as high as its tallest tab. A tab's hint depends on its look, so it is measured
    // after setLook.
    int tabHeight = 0;
    for (EmojiPickerTab* tab : std::as_const(m_tabs)) {
        tab->setLook(m_look);
        tabHeight = std::max(tabHeight, tab->sizeHint().height());
    }
    // The tab container is resized by hand to fit the new fonts, since this scroll area is not set
    // to resize its widget.
    m_tabScroll->widget()->adjustSize();
    m_tabScroll->setFixedHeight(tabHeight);

    m_emptyLabel->setFont(DesignTokens::globalFont(12 * s, QFont::DemiBold, m_look.typeface));
    QPalette labelPalette = m_emptyLabel->palette();
    labelPalette.setColor(QPalette::WindowText, withOpacity(theme.ink, 0.55));
    m_emptyLabel->setPalette(labelPalette);

    m_grid->setLook(m_look);
    setScrollerKnobStyle(m_gridScroll->verticalScrollBar(), DesignTokens::prefersLightForeground(theme.panelSurface));
    update();
}

QString EmojiPickerView::searchText() const
{
    return m_searchField->text();
}

void EmojiPickerView::setSearchText(const QString& text)
{
    // The textChanged handler does the rest. Setting the text already in the field emits nothing
    // and so refreshes nothing.
    m_searchField->setText(text);
}

bool EmojiPickerView::isSearching() const
{
    // Spaces alone count as no search: three blanks trim to an empty string, and the tab's own
    // list stays on show.
    return !m_searchField->text().trimmed().isEmpty();
}

QStringList EmojiPickerView::categoryTabIDs() const
{
    QStringList ids{recentTabID.toString()};
    for (const EmojiCategory& category : EmojiCatalog::categories())
        ids.append(category.id);
    return ids;
}

QStringList EmojiPickerView::displayedEmojis() const
{
    // A search takes precedence over the tab, but the selected id is still passed along with the
    // text.
    if (isSearching())
        return EmojiCatalog::emojisForDisplay(searchText(), m_selectedCategoryID);
    // Recent is not a catalog category, so its list comes from the preferences; other ids ask the
    // catalog with an empty query.
    if (m_selectedCategoryID != recentTabID)
        return EmojiCatalog::emojisForDisplay(QString(), m_selectedCategoryID);
    return m_preferences.recentEmojis();
}

QString EmojiPickerView::emptyMessage() const
{
    // isVisibleTo tells whether the label would show if the picker did, so the answer also holds
    // while the picker is hidden, when isVisible would be false.
    return m_emptyLabel->isVisibleTo(this) ? m_emptyLabel->text() : QString();
}

void EmojiPickerView::setSelectedCategoryID(const QString& id)
{
    // The anchor moves even if the category is already selected, so pressing the current tab after
    // stepping the strip makes the next step start from that tab. An unknown id leaves the anchor
    // alone but is still selected below.
    if (const auto index = categoryTabIDs().indexOf(id); index >= 0)
        m_scrollAnchorIndex = int(index);
    if (m_selectedCategoryID == id)
        return;
    m_selectedCategoryID = id;
    refresh();
}

// Moves the view of the strip and its anchor; the selected category and the grid stay as they are.
void EmojiPickerView::scrollCategories(int step)
{
    const QStringList ids = categoryTabIDs();
    if (ids.isEmpty())
        return;
    // At either end the anchor stays put: a step of -1 from index 0 gives 0 again.
    m_scrollAnchorIndex = std::clamp(m_scrollAnchorIndex + step, 0, int(ids.size()) - 1);
    const EmojiPickerTab* tab = m_tabs.value(m_scrollAnchorIndex);
    if (!tab)
        return;
    QScrollBar* bar = m_tabScroll->horizontalScrollBar();
    // Back: the tab at the leading edge; forward: at the trailing edge.
    const int target = step < 0 ? tab->x() : tab->geometry().right() + 1 - m_tabScroll->viewport()->width();
    // Going forward, a tab at x 300 and 60 wide in a viewport of 200 gives 360 - 200 = 160. A tab
    // at x 0 gives 60 - 200 = -140, which is raised to the bar's minimum.
    const int value = std::clamp(target, bar->minimum(), bar->maximum());
    // A run still under way would go on overwriting the position, so it is stopped before the
    // direct jump as well as before a new run, which then starts from where the strip is now.
    m_tabScrollAnimation->stop();
    if (m_reduceMotion) {
        bar->setValue(value);
        return;
    }
    m_tabScrollAnimation->setStartValue(bar->value());
    m_tabScrollAnimation->setEndValue(value);
    m_tabScrollAnimation->start();
}

// Chooses the opening category. Recent wins whenever it has something to show. With no recent
// emoji a category left from the last time is kept, and Recent alone is replaced, since it would
// open on an empty list.
void EmojiPickerView::comesOnScreen()
{
    if (!m_preferences.recentEmojis().isEmpty()) {
        setSelectedCategoryID(recentTabID.toString());
    } else if (m_selectedCategoryID == recentTabID) {
        const auto& categories = EmojiCatalog::categories();
        setSelectedCategoryID(categories.isEmpty() ? QStringLiteral("smileys") : categories.first().id);
    }
}

void EmojiPickerView::goesOffScreen()
{
    setSearchText({});
}

// Works everything out from the current text, category and preferences instead of from what
// changed, so callers need not say why they call it.
void EmojiPickerView::refresh()
{
    const bool searching = isSearching();
    // The tabs are hidden during a search and come back with the same one selected when it ends.
    m_tabStrip->setVisible(!searching);
    for (EmojiPickerTab* tab : std::as_const(m_tabs))
        tab->setSelected(tab->tabID() == m_selectedCategoryID);

    const QStringList emojis = displayedEmojis();
    if (emojis.isEmpty()) {
        m_emptyLabel->setText(searching                                  ? QStringLiteral("No emoji found")
                              : m_selectedCategoryID == recentTabID ? QStringLiteral("Recently used emoji appear here")
                                                                    : QStringLiteral("No emoji in this category"));
        // The grid is hidden but keeps its emoji, so if the same list returns it is shown again
        // without a rebuild and at its old scroll position.
        m_gridScroll->hide();
        m_emptyLabel->show();
        return;
    }
    m_emptyLabel->hide();
    m_gridScroll->show();
    // An unchanged list must not reset the grid, or a refresh for an unrelated reason would throw
    // the user back to the top.
    if (emojis != m_grid->emojis()) {
        m_grid->setEmojis(emojis);
        m_gridScroll->verticalScrollBar()->setValue(0);
    }
}

void EmojiPickerView::choose(const QString& emoji)
{
    // Calling an empty std::function would throw, hence the test. The handler runs before the
    // signal, so listeners hear of the emoji after it was handed over.
    if (m_insertEmoji)
        m_insertEmoji(emoji);
    Q_EMIT emojiChosen(emoji);
}

void EmojiPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    comesOnScreen();
}

void EmojiPickerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    goesOffScreen();
}

bool EmojiPickerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && event->type() == QEvent::MouseButtonPress)
        Q_EMIT searchFieldActivated();
    // The press is observed, not consumed: the field still receives it and can take focus and
    // place its caret.
    return QWidget::eventFilter(watched, event);
}

void EmojiPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = m_look.theme;
    p.fillRect(rect(), theme.panelSurface);

    p.setPen(QPen(withOpacity(theme.keyOuterStroke, 0.35), 1));
    p.setBrush(withOpacity(theme.keyFill, 0.9));
    // The bar is a direct child, so its geometry is already in this widget's coordinates. The
    // half-pixel inset keeps the one-pixel outline inside it and crisp.
    p.drawRoundedRect(QRectF(m_searchBar->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), searchBarRadius,
                      searchBarRadius);

    // The magnifying glass: a ring and a handle.
    const QRectF g(m_magnifier->mapTo(this, QPoint(0, 0)), QSizeF(m_magnifier->size()));
    // The glass sits inside the bar, not directly in the picker, which is why its origin was
    // mapped; the figures below are fractions of its side.
    const double side = g.width();
    QPen pen(withOpacity(theme.ink, 0.5), std::max(1.2, side * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double ring = side * 0.62;
    p.drawEllipse(QRectF(g.topLeft() + QPointF(side * 0.06, side * 0.06), QSizeF(ring, ring)));
    // On the diagonal a circle's edge lies about 0.85 of the way across its box, so the handle
    // starts on the ring and ends just short of the glyph's corner.
    p.drawLine(g.topLeft() + QPointF(side * 0.06 + ring * 0.85, side * 0.06 + ring * 0.85),
               g.topLeft() + QPointF(side * 0.94, side * 0.94));
}
