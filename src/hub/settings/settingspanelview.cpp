/*
 * Builds the settings view: a sidebar of category rows beside a scrolling area that holds one page
 * at a time. Row clicks, setCategory() and pending requests from the hub meet in showCategory(),
 * which ignores the category already on view, otherwise rebuilds the page and then emits
 * categoryChanged. Rows, title and page are all derived from m_category by rebuildPage(), so it
 * must be set first. Rows only report the pointer and paint their state; the panel decides which
 * one is current or hovered.
 */
#include "hub/settings/settingspanelview.h"

#include "hub/hubpages.h"
#include "hub/hubsession.h"
#include "hub/kit/hubtransition.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubsurfaces.h"
#include "hub/settings/accessibilitypanelview.h"
#include "hub/settings/appearancepanelview.h"
#include "hub/settings/dictationpanelview.h"
#include "hub/settings/keyboardsettingscontentview.h"
#include "hub/settings/privacypanelview.h"
#include "hub/settings/settingsservices.h"
#include "keyboard/symbolglyphs.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// A plain widget that fills itself with one colour.
class FilledWidget : public QWidget
{
public:
    FilledWidget(const QColor& colour, QWidget* parent = nullptr) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour);
    }

private:
    // Fixed at construction, unlike the footer's line, which asks for its colour at every paint.
    QColor m_colour;
};

// The sidebar's foot: the version over a hairline along its top.
class FooterWidget : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = HubDesignTokens::border();
        // Replaces the colour's own alpha rather than scaling it.
        line.setAlphaF(0.5);
        painter.fillRect(QRect(0, 0, width(), 1), line);
    }
};

// The label has no parent yet; it gets one when rebuildPage() inserts it into the content layout.
QWidget* unavailable(const QString& what)
{
    auto* label = new QLabel(what + QStringLiteral(" is not part of this version of Murnavel yet."));
    label->setWordWrap(true);
    styleHubLabel(label, 12, QFont::Normal, HubDesignTokens::ink2());
    return label;
}

} // namespace

SettingsSidebarRow::SettingsSidebarRow(SettingsCategory category, QWidget* parent)
    : QAbstractButton(parent), m_category(category)
{
    setText(SettingsCategories::title(category));
    setAccessibleName(text());
    // Built from the key, not the title, so the row titled "General" is named
    // settings-category-keyboard.
    setObjectName(QStringLiteral("settings-category-") + SettingsCategories::rawValue(category));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Ease-out: 0.15 s for the selection's pill, 0.12 s for the hover wash.
    m_currentFade = new HubTransition(this, std::chrono::milliseconds(150), QEasingCurve::OutQuad);
    m_hoverFade = new HubTransition(this, std::chrono::milliseconds(120), QEasingCurve::OutQuad);
}

void SettingsSidebarRow::setCurrent(bool current, bool animated)
{
    if (m_current == current)
        return;
    m_current = current;
    if (animated)
        m_currentFade->setOn(current);
    else
        m_currentFade->jumpTo(current);
    // Weight and text colour follow m_current, not the fade, so they switch at once and need their
    // own repaint.
    update();
}

void SettingsSidebarRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverFade->setOn(hovered);
}

QSize SettingsSidebarRow::sizeHint() const
{
    // Measured in the normal weight, so the height stays the same when the current row turns
    // demi-bold; the 14 leaves 7 above and 7 below the text.
    return {180, QFontMetrics(hubFont(12)).height() + 14};
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 10, 10);
    const double current = m_currentFade->value();
    // The wash gives way as the pill comes in: with the hover full and the pill at 0.25, its alpha
    // is 0.05 × 0.75 = 0.0375, and under a full pill it is not drawn.
    if (const double hover = m_hoverFade->value() * (1 - current); hover > 0) {
        QColor faint = HubDesignTokens::ink();
        faint.setAlphaF(0.05 * hover);
        painter.fillPath(pill, faint);
    }
    if (current > 0) {
        QColor fill = HubDesignTokens::settingsPillFill();
        // Scales the colour's own alpha, so a translucent fill keeps its look: 0.8 halfway through
        // the fade is drawn at 0.4.
        fill.setAlphaF(fill.alphaF() * current);
        painter.fillPath(pill, fill);
    }
    const QFont::Weight weight = m_current ? QFont::DemiBold : QFont::Normal;
    const QRectF symbolBox(8, 0, 18, height());
    const QString symbol = SettingsCategories::systemImage(m_category);
    const QColor symbolColour = m_current ? HubDesignTokens::ink() : HubDesignTokens::ink3();
    // An unknown symbol leaves its box empty; the title keeps its place, so the rows stay aligned.
    if (SymbolGlyphs::isKnown(symbol))
        SymbolGlyphs::draw(painter, symbol, symbolBox, 12, symbolColour, m_current);
    painter.setFont(hubFont(12, weight));
    painter.setPen(m_current ? HubDesignTokens::ink() : HubDesignTokens::ink2());
    // Text starts at 34, after the margin, symbol and gap. The 42 is that plus 8 at the right: in
    // a row 180 wide the text gets 138 and ends at 172.
    painter.drawText(QRectF(8 + 18 + 8, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SettingsSidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The row does not mark itself as hovered; the panel answers through setHovered() on every
    // row, which keeps at most one lit.
    Q_EMIT pointerEntered(m_category);
}

void SettingsSidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT pointerLeft(m_category);
}

// Builds the frame once, then the first page. The starting category is the default, replaced by
// `initialCategory` when given, and last by a pending request that names a category.
SettingsPanelView::SettingsPanelView(HubSession& session, SettingsServices& services, HubPendingValue& pendingCategory,
                                     const std::optional<QString>& initialCategory, QWidget* parent)
    : QWidget(parent), m_session(session), m_services(services), m_pending(pendingCategory)
{
    setObjectName(QStringLiteral("settings-panel"));
    // Text that names no category falls back to keyboard, the same as the member's default.
    if (initialCategory)
        m_category = SettingsCategories::fromRawValue(*initialCategory).value_or(SettingsCategory::keyboard);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Sidebar.
    auto* sidebar = new FilledWidget(HubDesignTokens::navSurface(), this);
    sidebar->setFixedWidth(200);
    auto* sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    sidebarColumn->setSpacing(0);
    auto* list = new QScrollArea(sidebar);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget() below hands it to the scroll area.
    auto* listBody = new FilledWidget(HubDesignTokens::navSurface());
    auto* rows = new QVBoxLayout(listBody);
    rows->setContentsMargins(10, 12, 10, 12);
    rows->setSpacing(2);
    // Appends labels and rows in the order they appear; sidebarTexts() counts on that order.
    const auto addSection = [&](const QString& title, const QList<SettingsCategory>& categories) {
        auto* label = new QLabel(title, listBody);
        styleHubLabel(label, 10, QFont::Medium, HubDesignTokens::ink3(), HubFontDesign::monospaced);
        label->setContentsMargins(8, 12, 8, 6);
        m_sectionLabels.append(label);
        rows->addWidget(label);
        for (SettingsCategory category : categories) {
            auto* row = new SettingsSidebarRow(category, listBody);
            connect(row, &QAbstractButton::clicked, this, [this, category] { setCategory(category); });
            connect(row, &SettingsSidebarRow::pointerEntered, this, [this](SettingsCategory c) { setHovered(c); });
            connect(row, &SettingsSidebarRow::pointerLeft, this, [this](SettingsCategory c) {
                // If the next row's enter arrives before this row's leave, m_hovered already names
                // the new row and must not be cleared.
                if (m_hovered == c)
                    setHovered(std::nullopt);
            });
            m_rows.append(row);
            rows->addWidget(row);
        }
    };
    addSection(QStringLiteral("SETTINGS"), SettingsCategories::settingsGroup());
    addSection(QStringLiteral("ACCOUNT"), SettingsCategories::accountGroup());
    rows->addStretch(1);
    list->setWidget(listBody);
    sidebarColumn->addWidget(list, 1);

    auto* footer = new FooterWidget(sidebar);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 12, 18, 12);
    footerRow->setSpacing(6);
    const QString version = services.version();
    // An empty version is shown as 0.1.
    m_footer = new QLabel(QStringLiteral("Murnavel v") + (version.isEmpty() ? QStringLiteral("0.1") : version), footer);
    m_footer->setObjectName(QStringLiteral("settings-version"));
    styleHubLabel(m_footer, 10, QFont::Normal, HubDesignTokens::ink3(), HubFontDesign::monospaced);
    footerRow->addWidget(m_footer);
    footerRow->addStretch(1);
    sidebarColumn->addWidget(footer);
    outer->addWidget(sidebar);

    QColor hairline = HubDesignTokens::border();
    hairline.setAlphaF(0.45);
    auto* line = new FilledWidget(hairline, this);
    line->setFixedWidth(1);
    outer->addWidget(line);

    // Content.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new FilledWidget(HubDesignTokens::surface());
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto* stackHost = new QWidget(body);
    // Keeps lines readable in a wide window: the limit includes the 24 margins, so a page gets at
    // most 872, and the trailing stretch takes the space left over.
    stackHost->setMaximumWidth(920);
    m_content = new QVBoxLayout(stackHost);
    m_content->setContentsMargins(24, 24, 24, 24);
    m_content->setSpacing(8);
    m_title = new QLabel(stackHost);
    m_title->setObjectName(QStringLiteral("settings-title"));
    QFont titleFont = hubFont(26, QFont::DemiBold);
    titleFont.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    m_title->setFont(titleFont);
    setHubTextColour(m_title, HubDesignTokens::ink());
    m_title->setContentsMargins(0, 0, 0, 8);
    m_content->addWidget(m_title);
    // Stays last, below title and page, and holds a short page at the top.
    m_content->addStretch(1);
    bodyRow->addWidget(stackHost, 1);
    bodyRow->addStretch(0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    connect(&m_pending, &HubPendingValue::changed, this, [this] { consumePending(); });
    // A request already pending is taken as the shell appears.
    if (const std::optional<SettingsCategory> pending =
            m_pending.value() ? SettingsCategories::fromRawValue(*m_pending.value()) : std::nullopt) {
        // Set directly, because showCategory() would return early for an equal category and leave
        // the panel without a page. No categoryChanged is emitted during construction.
        m_category = *pending;
        m_pending.take();
    }
    // The factory setters can only be called after this, so an Account or Diagnostics page built
    // here comes from the services.
    rebuildPage(false);
}

// One running index crosses both sections: rows 0 to 3 belong to the first and 4 to 6 to the
// second, giving nine texts with the two titles. The groups must match those passed to
// addSection().
QStringList SettingsPanelView::sidebarTexts() const
{
    QStringList texts;
    int row = 0;
    for (qsizetype section = 0; section < m_sectionLabels.size(); ++section) {
        texts.append(m_sectionLabels.at(section)->text());
        const qsizetype count = (section == 0 ? SettingsCategories::settingsGroup() : SettingsCategories::accountGroup()).size();
        for (qsizetype i = 0; i < count; ++i)
            texts.append(m_rows.at(row++)->text());
    }
    return texts;
}

void SettingsPanelView::setCategory(SettingsCategory category)
{
    showCategory(category, true);
}

void SettingsPanelView::showCategory(SettingsCategory category, bool animated)
{
    // Choosing the current category again keeps its page and whatever state that page holds.
    if (m_category == category)
        return;
    m_category = category;
    rebuildPage(animated);
    // Emitted last, so listeners already find the new category() and page().
    Q_EMIT categoryChanged(category);
}

void SettingsPanelView::consumePending()
{
    const std::optional<QString>& pending = m_pending.value();
    if (!pending)
        return;
    const std::optional<SettingsCategory> category = SettingsCategories::fromRawValue(*pending);
    if (!category)
        return;
    // `pending` may refer to the value being cleared, so it is not read after this; the category
    // was parsed out beforehand.
    m_pending.take();
    // A category asked for by name is shown at once.
    showCategory(*category, false);
}

void SettingsPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Looks again at each show; without a request that names a category, nothing changes.
    consumePending();
}

void SettingsPanelView::setHovered(std::optional<SettingsCategory> category)
{
    m_hovered = category;
    // An empty optional equals no category, so nullopt turns the hover off in every row.
    for (SettingsSidebarRow* row : std::as_const(m_rows))
        row->setHovered(m_hovered == row->category());
}

void SettingsPanelView::rebuildPage(bool animated)
{
    // Every row is told, but setCurrent() ignores an unchanged state, so only the rows that lose
    // or gain the selection fade.
    for (SettingsSidebarRow* row : std::as_const(m_rows))
        row->setCurrent(row->category() == m_category, animated);
    m_title->setText(SettingsCategories::title(m_category));
    if (m_page) {
        m_content->removeWidget(m_page);
        // Leaving the layout does not hide a widget; without this the old page could show over the
        // new one until it is deleted.
        m_page->hide();
        // Deferred, since the switch may have been started by a signal from a control on this very
        // page.
        m_page->deleteLater();
    }
    m_page = buildPage(m_category);
    m_page->setObjectName(QStringLiteral("settings-page-") + SettingsCategories::rawValue(m_category));
    // Index 1 lies between the title and the closing stretch. The insertion also gives the new
    // page its parent.
    m_content->insertWidget(1, m_page);
}

// Returns a new widget without a parent, never null. A factory must make a fresh widget at each
// call, because rebuildPage() deletes the page when it is replaced.
QWidget* SettingsPanelView::buildPage(SettingsCategory category)
{
    QWidget* page = nullptr;
    switch (category) {
    case SettingsCategory::keyboard: page = new KeyboardSettingsContentView(m_session, m_services); break;
    case SettingsCategory::appearance: page = new AppearancePanelView(m_session, m_services); break;
    case SettingsCategory::dictation: page = new DictationPanelView(m_session, m_services); break;
    case SettingsCategory::accessibility: page = new AccessibilityPanelView(m_session, m_services); break;
    case SettingsCategory::privacy: page = new PrivacyPanelView(m_session, m_services); break;
    case SettingsCategory::account:
        // A factory set on the panel wins over the services; if the one chosen returns null, the
        // notice below takes the page's place.
        page = m_accountFactory ? m_accountFactory() : m_services.makeAccountPage();
        break;
    case SettingsCategory::diagnostics:
        page = m_diagnosticsFactory ? m_diagnosticsFactory() : m_services.makeDiagnosticsPage();
        break;
    }
    return page ? page : unavailable(SettingsCategories::title(category));
}
