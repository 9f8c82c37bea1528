/*
 * Builds the settings page where the user picks a writing style for a tab. Choosing a tab stores
 * it in m_tab and calls render(), which reads the current value through a settings binding and
 * turns the choices into preset cards in a grid. A click on a card only writes through its
 * binding; the cards change look when render() runs again, which the session's changed signal
 * requests through the live refresh. render() either rebuilds the cards for a new tab or, on the
 * same tab, keeps them and animates their selection.
 */
#include "hub/pages/vibepanelview.h"

#include "hub/hubliverefresh.h"
#include "hub/hubsession.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubtransition.h"
#include "hub/kit/hubfont.h"
#include "hub/pages/pagewidgets.h"
#include "keyboard/symbolglyphs.h"
#include "settings/settingsbindings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// Cards in as many columns as fit, each 220 to 320 wide, 14 apart both ways, centred in their
// cells.
class VibeCardGrid : public QWidget
{
public:
    static constexpr int minimumColumn = 220;
    static constexpr int maximumColumn = 320;
    static constexpr int spacing = 14;

    // Takes over the given cards as children, in reading order, and discards the previous ones.
    // Pointers to the old cards must not be used after this call.
    void setCards(const QList<QWidget*>& cards)
    {
        for (QWidget* card : m_cards)
            discardWidget(card);
        m_cards = cards;
        for (QWidget* card : m_cards) {
            card->setParent(this);
            // Setting a new parent hides a widget, and a child added to a parent already on screen
            // does not appear by itself, so each card is shown explicitly.
            card->show();
        }
        relayout();
    }

    // A column takes its minimum plus one gap, and the last needs no gap, hence the spacing added
    // to the width. At 454 this gives 468 / 234 = 2 columns, at 453 only 1. The floor of 1 keeps
    // place() from dividing by zero or looping without advancing when the grid is narrower than a
    // column.
    [[nodiscard]] int columns(int width) const { return std::max(1, (width + spacing) / (minimumColumn + spacing)); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // A dry run of the same layout code, so the height promised to the parent layout matches what
    // relayout() later uses.
    [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
    [[nodiscard]] QSize sizeHint() const override { return QSize(minimumColumn, heightForWidth(std::max(width(), minimumColumn))); }
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(minimumColumn, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    void relayout()
    {
        place(width(), true);
        // The needed height depends on the cards and on the width, so the parent layout has to ask
        // again after either has changed.
        updateGeometry();
    }

    // Lays the cards out at `width` (moving them when `apply`) and returns the height used.
    int place(int width, bool apply) const
    {
        const int cols = columns(width);
        const int cell = (width - spacing * (cols - 1)) / cols;
        // The cap takes effect with one or two columns, where a cell can be wider than 320. Below
        // 220 there is a single cell and the card shrinks with it.
        const int cardWidth = std::min(cell, maximumColumn);
        int y = 0;
        for (int start = 0; start < m_cards.size(); start += cols) {
            int rowHeight = 0;
            // The row is measured in full before any card in it is placed, because the cards share
            // the height of the tallest one.
            for (int i = start; i < std::min<int>(start + cols, m_cards.size()); ++i) {
                QWidget* card = m_cards.at(i);
                const int h = card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : card->sizeHint().height();
                rowHeight = std::max(rowHeight, h);
            }
            for (int i = start; i < std::min<int>(start + cols, m_cards.size()); ++i) {
                const int column = i - start;
                // Centres a capped card in its cell: at width 453 the single cell is 453, the card
                // 320, and x is 133 / 2 = 66. At width 700 the three cells are 224 wide, the cards
                // fill them, and the second starts at 238.
                const int x = column * (cell + spacing) + (cell - cardWidth) / 2;
                if (apply)
                    m_cards.at(i)->setGeometry(x, y, cardWidth, rowHeight);
            }
            y += rowHeight + spacing;
        }
        // Drops the gap added after the last row and leaves 6 below it. Two rows of 150 bring y to
        // 328, so the result is 320; an empty grid takes no height.
        return m_cards.isEmpty() ? 0 : y - spacing + 6;
    }

    QList<QWidget*> m_cards;
};

namespace {

// The circle of a preset card: violet with a white check when selected, an outline otherwise;
// `selected` between 0 and 1 blends the two.
class SelectionMark : public QWidget
{
public:
    SelectionMark() { setFixedSize(16, 16); }
    void setSelected(double selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 1.5 pen, so the outline is not cut off at the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor fill = HubDesignTokens::violet();
        // Scales the alpha instead of blending from another colour, so at 0 only the outline is
        // left.
        fill.setAlphaF(fill.alphaF() * m_selected);
        p.setPen(QPen(hubBlend(HubDesignTokens::border2(), HubDesignTokens::violet(), m_selected), 1.5));
        p.setBrush(fill);
        p.drawEllipse(circle);
        if (m_selected > 0) {
            p.setOpacity(m_selected);
            SymbolGlyphs::draw(p, QStringLiteral("checkmark"), QRectF(rect()), 9, Qt::white, true);
        }
    }

private:
    double m_selected = 0;
};

// A preset card whose selected look (fill, shadow depth, mark) eases out over 0.12 s.
class PresetCard : public HubChunkyCardButton
{
public:
    PresetCard(const VibePanelView::Preset& preset, bool selected, std::function<void()> select)
        : HubChunkyCardButton(HubDesignTokens::surface(), 12, 3)
    {
        setObjectName(QStringLiteral("vibe-card"));
        setAccessibleName(preset.title);
        contentLayout()->setContentsMargins(16, 16, 16, 16);
        contentLayout()->setSpacing(12);
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(hubPageLabel(preset.title, 14, QFont::DemiBold, HubDesignTokens::ink(), QStringLiteral("vibe-card-title")));
        titles->addWidget(hubPageLabel(preset.summary, 11, QFont::Normal, HubDesignTokens::ink3()));
        headerRow->addLayout(titles, 1);
        headerRow->addSpacing(8);
        m_mark = new SelectionMark;
        headerRow->addWidget(m_mark, 0, Qt::AlignTop);
        addContent(header);
        auto* example = hubPageLabel(preset.example, 12, QFont::Normal, HubDesignTokens::ink2());
        example->setWordWrap(true);
        example->setContentsMargins(10, 10, 10, 10);
        example->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(HubDesignTokens::navSurface().name()));
        addContent(example);
        QObject::connect(this, &QAbstractButton::clicked, this, std::move(select));

        m_fade = new HubTransition(this, std::chrono::milliseconds(120), QEasingCurve::OutQuad);
        // Set before the first setPresetSelected(), so that a step reported by that call already
        // reaches the card. The mark has to exist by then too, since step() uses it.
        m_fade->onStep = [this](double v) { step(v); };
        setPresetSelected(selected, false);
    }

    void setPresetSelected(bool selected, bool animated)
    {
        // The property takes the target state at once, while the fade may still be running.
        // VibePanelView::isSelected() reads it and so does not depend on the animation.
        setProperty("selected", selected);
        if (animated)
            m_fade->setOnWhereSeen(selected);
        else
            m_fade->jumpTo(selected);
    }
    [[nodiscard]] HubTransition* selectionFade() const { return m_fade; }

private:
    void step(double v)
    {
        // Starts from the current style and changes two fields, so the rest of the card's style
        // survives. The depth goes from 3 to 5, passing 4 halfway.
        HubChunkyStyle style = surface()->style();
        style.fill = hubBlend(HubDesignTokens::surface(), HubDesignTokens::lime(), v);
        style.depth = 3 + 2 * v;
        surface()->setStyle(style);
        m_mark->setSelected(v);
    }

    SelectionMark* m_mark = nullptr;
    HubTransition* m_fade = nullptr;
};

} // namespace

VibePanelView::VibePanelView(HubSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("hub-page-vibe"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 6, 6);
    column->setSpacing(0);
    column->addWidget(hubPageLabel(QStringLiteral("Vibe"), 22, QFont::Bold, HubDesignTokens::ink()));
    column->addSpacing(4 + 14);
    QStringList titles;
    QStringList names;
    for (const Tab& tab : allTabs()) {
        titles << title(tab);
        // The size is read before the name is appended, so the names run from vibe-tab-0 in the
        // order of allTabs().
        names << QStringLiteral("vibe-tab-") + QString::number(names.size());
    }
    m_tabBar = new HubTabBar(titles, names, HubDesignTokens::violet(), true);
    m_tabBar->setSelectionMotion(std::chrono::milliseconds(120), QEasingCurve::OutQuad);
    // The tab bar was filled from allTabs(), so its index can be used there directly. Tapping the
    // selected tab also lands here and merely refreshes the cards in place.
    connect(m_tabBar, &HubTabBar::tapped, this, [this](int index) { selectTab(allTabs().at(index)); });
    column->addWidget(m_tabBar);
    column->addSpacing(16);
    m_caption = new HubCaptionRow(QStringLiteral("theatermasks"), {});
    m_caption->setObjectName(QStringLiteral("vibe-caption"));
    column->addWidget(m_caption);
    column->addSpacing(4 + 18);
    m_grid = new VibeCardGrid;
    m_grid->setObjectName(QStringLiteral("vibe-grid"));
    column->addWidget(m_grid);
    column->addSpacing(8);
    column->addStretch(1);
    auto* live = new HubLiveRefresh(this, [this] { render(); });
    connect(&session, &HubSession::changed, live, &HubLiveRefresh::request);
    // Fills the page without waiting for a change. It must come after the tab bar, caption and
    // grid are created, as it uses all three.
    render();
}

VibePanelView::~VibePanelView() = default;

// The order here fixes the tab order, the numbers in the tabs' object names and the meaning of a
// tapped index.
const QList<VibePanelView::Tab>& VibePanelView::allTabs()
{
    static const QList<Tab> tabs{VibeContext::personal, VibeContext::work, VibeContext::email, VibeContext::other, AutoPolish{}};
    return tabs;
}

QString VibePanelView::title(const Tab& tab)
{
    if (std::holds_alternative<AutoPolish>(tab))
        return QStringLiteral("Auto Polish");
    switch (std::get<VibeContext>(tab)) {
    case VibeContext::personal:
        return QStringLiteral("Personal messages");
    case VibeContext::work:
        return QStringLiteral("Work messages");
    case VibeContext::email:
        return QStringLiteral("Email");
    case VibeContext::other:
        return QStringLiteral("Other");
    }
    return {};
}

// Returned without a closing full stop, because render() puts the list inside a sentence and adds
// one.
QString VibePanelView::appList(VibeContext context)
{
    switch (context) {
    case VibeContext::personal:
        return QStringLiteral("Signal, Telegram, Discord, Element, WhatsApp, Messenger, Instagram");
    case VibeContext::work:
        return QStringLiteral("Slack, Teams, Zoom, LinkedIn, Lark");
    case VibeContext::email:
        return QStringLiteral("Thunderbird, Evolution, Geary, Outlook");
    case VibeContext::other:
        return QStringLiteral("Everything else — including documents such as LibreOffice Writer, and web apps like Gmail or "
                              "Slack in a browser, which can't be told apart from the rest of the page yet");
    }
    return {};
}

// The fields are title, summary and example; the title also becomes the card's accessible name.
VibePanelView::Preset VibePanelView::preset(VibeTone tone)
{
    switch (tone) {
    case VibeTone::formal:
        return {QStringLiteral("Formal."), QStringLiteral("Caps + Punctuation"),
                QStringLiteral("Hey, are you free for lunch tomorrow? Let's plan for 12 PM if that works.")};
    case VibeTone::casual:
        return {QStringLiteral("Casual"), QStringLiteral("Caps + Less punctuation"),
                QStringLiteral("Hey are you free for lunch tomorrow? Let's do 12 if that works")};
    case VibeTone::veryCasual:
        return {QStringLiteral("very casual"), QStringLiteral("No caps + minimal punctuation"),
                QStringLiteral("hey are you free for lunch tomorrow? let's do 12 if that works for you")};
    case VibeTone::playful:
        return {QStringLiteral("Playful!!"), QStringLiteral("Caps + Punctuation + Extra exclamations!!"),
                QStringLiteral("Hey!! Free for lunch tomorrow?? Let's do 12 if that works for you!!")};
    }
    return {};
}

VibePanelView::Preset VibePanelView::preset(PolishIntensity intensity)
{
    switch (intensity) {
    case PolishIntensity::none:
        return {QStringLiteral("None"), QStringLiteral("Exactly what you said — no cleanup"),
                QStringLiteral("um hey are you free for lunch tomorrow I think uh let's do 12 if that works")};
    case PolishIntensity::light:
        return {QStringLiteral("Light"), QStringLiteral("Fixes filler words and punctuation"),
                QStringLiteral("Hey, are you free for lunch tomorrow? I think let's do 12 if that works for you.")};
    case PolishIntensity::medium:
        return {QStringLiteral("Medium"), QStringLiteral("Also tightens wording for clarity"),
                QStringLiteral("Are you free for lunch tomorrow? Let's do 12 if that works.")};
    }
    return {};
}

// A card without the property counts as not selected.
bool VibePanelView::isSelected(const HubChunkyCardButton* card)
{
    return card->property("selected").toBool();
}

void VibePanelView::selectTab(const Tab& tab)
{
    m_tab = tab;
    render();
}

void VibePanelView::render()
{
    m_tabBar->setSelected(int(allTabs().indexOf(m_tab)));
    const SettingsBindings bindings = m_session.bindings();
    QList<Preset> presets;
    QList<bool> chosen;
    QList<std::function<void()>> selects;
    if (const auto* context = std::get_if<VibeContext>(&m_tab)) {
        m_caption->setContent(QStringLiteral("theatermasks"),
                              QStringLiteral("Applies when dictating into: ") + appList(*context) + QStringLiteral("."));
        // Captured by value in the callbacks below, since they outlive this call.
        const SettingBinding<VibeTone> binding = bindings.vibeToneBinding(*context);
        const VibeTone current = binding.get();
        for (const VibeTone tone : availableTones(*context)) {
            presets.append(preset(tone));
            // If the stored tone is not among those offered for this context, no card is marked.
            chosen.append(tone == current);
            selects.append([binding, tone] { binding.set(tone); });
        }
    } else {
        m_caption->setContent(QStringLiteral("slider.horizontal.3"),
                              QStringLiteral("Applies to every dictation, in every app — not tied to where you're typing."));
        const auto binding = bindings.prefBinding(&UserPreferences::polishIntensity, &UserPreferences::setPolishIntensity);
        const PolishIntensity current = binding.get();
        for (const PolishIntensity intensity : {PolishIntensity::none, PolishIntensity::light, PolishIntensity::medium}) {
            presets.append(preset(intensity));
            chosen.append(intensity == current);
            selects.append([binding, intensity] { binding.set(intensity); });
        }
    }
    // The same tab again: the cards stay and only their selected look moves.
    if (m_cardsTab && *m_cardsTab == m_tab && m_cards.size() == presets.size()) {
        // The kept cards still use the callbacks from when they were built, so the new ones are
        // dropped. Only the number of presets is compared above, which relies on a tab offering
        // the same presets in the same order each time.
        for (int i = 0; i < m_cards.size(); ++i)
            static_cast<PresetCard*>(m_cards.at(i))->setPresetSelected(chosen.at(i), true);
        return;
    }
    QList<QWidget*> cards;
    m_cards.clear();
    for (int i = 0; i < presets.size(); ++i) {
        auto* card = new PresetCard(presets.at(i), chosen.at(i), selects.at(i));
        m_cards.append(card);
        cards.append(card);
    }
    // Remembers which tab the cards belong to; until the first build it holds nothing, so the
    // first render() takes this path.
    m_cardsTab = m_tab;
    m_grid->setCards(cards);
}

HubTransition* VibePanelView::selectionFade(HubChunkyCardButton* card)
{
    // The cast is unchecked: the card must be one that render() created.
    return static_cast<PresetCard*>(card)->selectionFade();
}
