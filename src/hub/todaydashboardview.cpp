/*
 * Draws the dashboard from one value, Inputs, which holds what its parts are made from. A change
 * in the session, paced by HubLiveRefresh, or a show of the page runs render(), which compares
 * fresh Inputs with the ones last shown. It then does nothing, builds the whole body, or swaps
 * single parts through replace(). The part builders return widgets without a parent, which take
 * one when placed in the layout. The member pointers to the parts must stay in step with the body,
 * since replace() finds the old part through them.
 */
#include "hub/todaydashboardview.h"

#include "history/usageanalyticsstore.h"
#include "hub/hubliverefresh.h"
#include "hub/hubsession.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/kit/hubsurfaces.h"
#include "platform/service.h"
#include "platform/useridentity.h"
#include "settings/settingsbindings.h"
#include "settings/userpreferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// The dashboard's own cards: radius 16, white, outline 2.5, shadow 4.
void dashboardSurface(QWidget* widget)
{
    hubChunky(widget, 16, HubDesignTokens::surface(), 2.5, 4);
}

// The label has no parent and belongs to the caller until a layout on a widget takes it.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour,
              HubFontDesign design = HubFontDesign::standard)
{
    auto* l = new QLabel(text);
    styleHubLabel(l, size, weight, colour, design);
    return l;
}

} // namespace

TodayDashboardView::TodayDashboardView(HubSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("hub-page-today"));
    m_layout = new QVBoxLayout(this);
    // Room for the cards' shadows, which draw outside their own frames.
    m_layout->setContentsMargins(0, 0, 6, 6);
    // A change in the session only makes a request; the refresh object decides when render() runs,
    // so a burst of changes need not cost a render apiece.
    m_refresh = new HubLiveRefresh(this, [this] { render(); }, HubLiveRefresh::liveFiguresInterval);
    connect(&session, &HubSession::changed, m_refresh, &HubLiveRefresh::request);
    // Fills the page at once. It needs m_layout, to which build() adds the body.
    render();
}

TodayDashboardView::~TodayDashboardView() = default;

// Reads the inputs again on show, which also picks up values this class connects no signal for,
// such as the user's full name. It costs little when nothing changed, as render() returns on equal
// inputs.
void TodayDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    render();
}

// Gathers the values that decide whether to redraw. A new figure on the page must be added to
// Inputs, or render() will not notice when it changes.
TodayDashboardView::Inputs TodayDashboardView::currentInputs() const
{
    UsageAnalyticsStore& usage = m_session.usage();
    UserPreferences& preferences = m_session.preferences();
    return Inputs{usage.todaySnapshot(), usage.historyDays(), preferences.hotkeyChord(), preferences.dictationHotkeyChord(),
                  platform::service<UserIdentity>().fullUserName()};
}

// Picks the smallest update that brings the page up to date. Parts are compared by what they are
// made from, and m_shown is stored once the widgets match it.
void TodayDashboardView::render()
{
    Inputs in = currentInputs();
    if (m_shown && *m_shown == in)
        return;
    const bool banner = in.snapshot.totalWords == 0;
    // The banner comes or goes with the first counted word, and replace() can swap a part but not
    // insert or remove one, so crossing zero rebuilds the body. Going from 0 to 12 words builds
    // anew; going from 12 to 40 falls through to the comparisons below.
    if (!m_shown || (m_shown->snapshot.totalWords == 0) != banner) {
        build(in);
        m_shown = std::move(in);
        return;
    }
    // Refers into m_shown, which therefore must not be assigned before the last comparison.
    const Inputs& was = *m_shown;
    // The name is enough here: the greeting's wording also depends on whether the total is zero,
    // but that change has already led to a full build.
    if (was.fullName != in.fullName)
        replace(m_greeting, greeting(in));
    // The test of banner also protects replace(), as m_banner is null once words are counted.
    if (banner && (was.keyboardChord != in.keyboardChord || was.dictationChord != in.dictationChord))
        replace(m_banner, gettingStartedBanner(in));
    if (!sameHero(was, in))
        replace(m_hero, heroSection(in));
    const QList<HubMetricCard::Fields> before = cardFields(was);
    const QList<HubMetricCard::Fields> now = cardFields(in);
    // Cards are matched by position, so cardFields() must give the same number and order for both
    // inputs, and m_cards must follow that order.
    for (qsizetype i = 0; i < now.size(); ++i)
        if (before.at(i) != now.at(i))
            replace(m_cards[i], makeCard(now.at(i)));
    if (was.snapshot.topChips != in.snapshot.topChips)
        replace(m_chips, topChipsPanel(in));
    if (was.snapshot.appBreakdown != in.snapshot.appBreakdown)
        replace(m_apps, appBreakdownPanel(in));
    if (was.snapshot.recentSessions != in.snapshot.recentSessions)
        replace(m_sessions, sessionsPanel(in));
    m_shown = std::move(in);
}

// Makes the body from nothing. Deleting the old one deletes its parts too, so the member pointers
// to them are stale until they are set again below.
void TodayDashboardView::build(const Inputs& in)
{
    if (m_body) {
        m_layout->removeWidget(m_body);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The assignment inside the call keeps the pointer that replace() later needs; the other parts
    // below do the same.
    column->addWidget(m_greeting = greeting(in));
    m_banner = in.snapshot.totalWords == 0 ? gettingStartedBanner(in) : nullptr;
    if (m_banner)
        column->addWidget(m_banner);
    column->addWidget(m_hero = heroSection(in));
    column->addWidget(overviewCards(in));
    auto* panels = new QHBoxLayout;
    panels->setSpacing(14);
    // Equal stretches share the row's width between the two panels.
    panels->addWidget(m_chips = topChipsPanel(in), 1);
    panels->addWidget(m_apps = appBreakdownPanel(in), 1);
    column->addLayout(panels);
    column->addWidget(m_sessions = sessionsPanel(in));
    m_layout->addWidget(m_body);
}

// Swaps one part and updates the caller's pointer or list entry, which is why part is taken by
// reference. It must not be null and must sit in the layout of its parent widget or in a row
// nested there. Chips and apps are in such a row, so their parent is the body and the search
// starts at its column.
void TodayDashboardView::replace(QWidget*& part, QWidget* fresh)
{
    QLayout* layout = part->parentWidget()->layout();
    // Searches the nested rows too; the new part takes the old one's place and stretch.
    delete layout->replaceWidget(part, fresh);
    // In the old part's place and shown now: a layout shows a new child only on a later turn
    // of the event loop, and the page would be painted twice, once without the part and once
    // with it (each time through the raised surfaces, which draw their whole content).
    fresh->setGeometry(part->geometry());
    // replaceWidget() hands back only the old layout item, deleted above; the old widget still
    // exists and has just lent its geometry, so it goes now.
    delete part;
    // On a hidden page the new part is left to appear together with the page.
    if (isVisible())
        fresh->show();
    part = fresh;
}

// Compares the hero as drawn, not the raw rates: -1 and 0 both read as a dash, so a change between
// them rebuilds nothing. Whatever heroSection() draws from the snapshot must be compared here as
// well.
bool TodayDashboardView::sameHero(const Inputs& a, const Inputs& b)
{
    const UsageTodaySnapshot& x = a.snapshot;
    const UsageTodaySnapshot& y = b.snapshot;
    return heroFigure(x.combinedWPM) == heroFigure(y.combinedWPM)
           && x.highlights.realWorld.todayLabel == y.highlights.realWorld.todayLabel
           && x.highlights.realWorld.lifetimeLabel == y.highlights.realWorld.lifetimeLabel && heroPills(x) == heroPills(y);
}

// --- Greeting, banner, hero --------------------------------------------------------------------------------

QString TodayDashboardView::firstName(const QString& fullName)
{
    // Skipping empty parts removes what leading or doubled spaces leave: "  Sam  Lee" splits into
    // "Sam" and "Lee" and gives "Sam".
    const QStringList pieces = fullName.split(u' ', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? fullName : pieces.first();
    return name.isEmpty() ? QStringLiteral("there") : name;
}

QWidget* TodayDashboardView::greeting(const Inputs& in) const
{
    // Nothing typed or dictated yet: a first visit, not a return.
    const QString text = in.snapshot.totalWords == 0 ? QStringLiteral("Welcome, %1") : QStringLiteral("Welcome back, %1");
    QLabel* l = label(text.arg(firstName(in.fullName)), 26, QFont::Bold,
                      HubDesignTokens::ink(), HubFontDesign::rounded);
    l->setObjectName(QStringLiteral("dashboard-greeting"));
    return l;
}

// Takes both shortcuts from the inputs, so render() can replace the banner alone when the user
// changes one of them.
QWidget* TodayDashboardView::gettingStartedBanner(const Inputs& in) const
{
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("dashboard-banner"));
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(label(QStringLiteral("Get started"), 14, QFont::DemiBold, HubDesignTokens::ink(), HubFontDesign::rounded));
    column->addWidget(gettingStartedRow(QStringLiteral("keyboard"), QStringLiteral("Show or hide the on-screen keyboard"),
                                        in.keyboardChord, HubDesignTokens::violet()));
    column->addWidget(gettingStartedRow(QStringLiteral("mic.fill"),
                                        QStringLiteral("Tap to dictate — text goes wherever your cursor is"),
                                        in.dictationChord, HubDesignTokens::coral()));
    dashboardSurface(banner);
    return banner;
}

QWidget* TodayDashboardView::gettingStartedRow(const QString& icon, const QString& text, const HotkeyChord& chord,
                                               const QColor& tint) const
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new HubSymbolView(icon, 12, tint, true, 20));
    QLabel* description = label(text, 12, QFont::Normal, HubDesignTokens::ink2());
    layout->addWidget(description);
    // Takes the spare width, so the shortcuts of both rows end at the same trailing edge whatever
    // the length of their descriptions.
    layout->addStretch(1);
    const QString chordText = SettingsBindings::hotkeyChordLabel(chord.keyCode, chord.modifiers, chord.character,
                                                                 chord.mouseButton);
    auto* chordLabel = new HubCapsuleLabel(chordText, hubFont(11, QFont::Medium, HubFontDesign::monospaced),
                                           HubDesignTokens::ink(), HubDesignTokens::navSurface(), QMargins(9, 4, 9, 4));
    chordLabel->setObjectName(QStringLiteral("dashboard-shortcut"));
    chordLabel->setCornerRadius(6);
    chordLabel->setOutline(HubDesignTokens::border(), 0.5);
    layout->addWidget(chordLabel);
    return row;
}

QString TodayDashboardView::heroFigure(qint64 combinedWPM)
{
    return combinedWPM > 0 ? QString::number(combinedWPM) : QStringLiteral("\u2014");
}

// The list's order is the order on screen from top to bottom, with one to three pills. A streak of
// 3, no power hour and two records give "3 day streak" and the first record's title.
QList<TodayDashboardView::Pill> TodayDashboardView::heroPills(const UsageTodaySnapshot& snapshot)
{
    QList<Pill> pills;
    // Always a streak pill, "0 day streak" on a first day too.
    pills.append({QStringLiteral("flame.fill"), QString::number(snapshot.currentStreak) + QStringLiteral(" day streak"),
                  HubDesignTokens::coral()});
    if (snapshot.highlights.powerHour)
        pills.append({QStringLiteral("bolt.fill"), QStringLiteral("Power hour · ") + snapshot.highlights.powerHour->rangeLabel,
                      HubDesignTokens::mint()});
    // first() needs a list that is not empty, hence the test; further badges are not shown in the
    // hero.
    if (!snapshot.highlights.recordBadges.isEmpty())
        pills.append({QStringLiteral("trophy.fill"), snapshot.highlights.recordBadges.first().title, HubDesignTokens::coral()});
    return pills;
}

// The capsule has no text of its own, as the icon and the label laid inside it make the content.
// The accessible name is therefore set by hand.
QWidget* TodayDashboardView::heroPill(const Pill& pill) const
{
    auto* capsule = new HubCapsuleLabel(QString(), hubFont(12, QFont::Medium), pill.tint, HubDesignTokens::navSurface(),
                                        QMargins());
    capsule->setObjectName(QStringLiteral("dashboard-pill"));
    capsule->setAccessibleName(pill.label);
    capsule->setOutline(HubDesignTokens::border(), 2);
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    layout->addWidget(new HubSymbolView(pill.icon, 11, pill.tint, true, 14));
    QLabel* text = label(pill.label, 12, QFont::Medium, pill.tint);
    text->setObjectName(QStringLiteral("dashboard-pill-label"));
    layout->addWidget(text);
    // Measured after the icon and label are added; earlier the hint would not include them. The
    // fixed size keeps the layout from stretching the capsule.
    capsule->setFixedSize(layout->sizeHint());
    return capsule;
}

// Puts the rate with its two captions at the leading side and the pills at the other. It uses the
// same four things sameHero() compares: the figure, the today and lifetime labels, and the pills.
QWidget* TodayDashboardView::heroSection(const Inputs& in) const
{
    const UsageTodaySnapshot& s = in.snapshot;
    auto* hero = new QWidget;
    hero->setObjectName(QStringLiteral("dashboard-hero"));
    auto* row = new QHBoxLayout(hero);
    row->setContentsMargins(26, 26, 26, 26);
    row->setSpacing(20);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(8);
    QLabel* caption = label(QStringLiteral("WORDS PER MINUTE"), 12, QFont::DemiBold, HubDesignTokens::ink3());
    // Works on a copy of the font that label() has just styled, so size and weight are kept and
    // only the letter spacing is new.
    QFont tracked = caption->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    caption->setFont(tracked);
    figures->addWidget(caption);
    auto* figure = new HubGradientText(heroFigure(s.combinedWPM), 62);
    figure->setObjectName(QStringLiteral("dashboard-hero-figure"));
    figures->addWidget(figure);
    QLabel* today = label(s.highlights.realWorld.todayLabel, 12, QFont::Normal, HubDesignTokens::ink3());
    today->setObjectName(QStringLiteral("dashboard-hero-today"));
    figures->addWidget(today);
    QLabel* lifetime = label(s.highlights.realWorld.lifetimeLabel, 12, QFont::Normal, HubDesignTokens::ink3());
    lifetime->setObjectName(QStringLiteral("dashboard-hero-lifetime"));
    figures->addWidget(lifetime);
    row->addLayout(figures);
    row->addStretch(1);

    auto* pills = new QVBoxLayout;
    pills->setSpacing(10);
    // Right alignment lets pills of different widths share one trailing edge.
    for (const Pill& pill : heroPills(s))
        pills->addWidget(heroPill(pill), 0, Qt::AlignRight);
    row->addLayout(pills);
    dashboardSurface(hero);
    return hero;
}
