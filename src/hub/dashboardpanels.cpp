// The lower half of the Dashboard: metric cards, Top chips, App breakdown, Recent sessions.
#include "hub/todaydashboardview.h"

#include "history/abbreviatedcount.h"
#include "hub/kit/flowlayout.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/kit/hubsurfaces.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Builds a styled label without a parent. It belongs to the caller until a layout that is
// installed on a widget adopts it, so place the result in one.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour,
              HubFontDesign design = HubFontDesign::standard)
{
    auto* l = new QLabel(text);
    styleHubLabel(l, size, weight, colour, design);
    return l;
}

// A filled circle, the app rows' colour mark.
class Dot : public QWidget
{
public:
    // The fixed size keeps the row layout from stretching the widget, so the ellipse drawn over
    // its rectangle stays a circle.
    explicit Dot(const QColor& colour) : m_colour(colour) { setFixedSize(8, 8); }
    [[nodiscard]] QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the filled circle.
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

} // namespace

// Scales the chosen counter of up to seven days to the range 0 to 1 against the largest of them.
// Entry 0 of the list ends up last. For example, counters 4, 2, 0 become 0, 2, 4, then 0, 0.5, 1,
// and four leading zeros bring the result to seven values.
QList<double> TodayDashboardView::sparkline(const QList<UsageHistoryDay>& days, qint64 UsageHistoryDay::*counter)
{
    // No history at all gives a low flat line, which differs from days that were recorded with
    // zero counts: those come out as 0.
    if (days.isEmpty())
        return QList<double>(7, 0.15);
    QList<double> values;
    // Days from index 7 onwards are ignored, and they don't influence the scale either.
    const qsizetype n = std::min<qsizetype>(7, days.size());
    for (qsizetype i = n - 1; i >= 0; --i)
        values.append(double(days.at(i).*counter));
    // Starting at 1 avoids dividing by zero when the counters are all 0. The counters are whole
    // numbers, so a positive maximum is never distorted by it.
    double divisor = 1;
    for (double v : std::as_const(values))
        divisor = std::max(divisor, v);
    for (double& v : values)
        v /= divisor;
    // Padding comes after scaling and goes in front, so a short history stays aligned to the end
    // of the line.
    while (values.size() < 7)
        values.prepend(0);
    return values;
}

// Colours repeat after four entries: index 5 gives 5 % 4 = 1, which is coral. The index must not
// be negative, because the remainder would then be an invalid list position.
QColor TodayDashboardView::chipColour(int index)
{
    static const QList<QColor> palette{HubDesignTokens::violet(), HubDesignTokens::coral(), HubDesignTokens::mint(),
                                       HubDesignTokens::ink2()};
    return palette.at(index % 4);
}

// Cycles as chipColour() does, but the fourth colour is ink3 instead of ink2. The list is created
// on the first call and kept, so the tokens are read once.
QColor TodayDashboardView::appColour(int index)
{
    static const QList<QColor> palette{HubDesignTokens::violet(), HubDesignTokens::coral(), HubDesignTokens::mint(),
                                       HubDesignTokens::ink3()};
    return palette.at(index % 4);
}

TodayDashboardView::SessionBadge TodayDashboardView::sessionBadge(UsageSessionKind kind)
{
    // The switch has no default, so a compiler can warn when a new kind lacks a badge. A value
    // outside the listed kinds falls through to an empty badge.
    switch (kind) {
    case UsageSessionKind::typing:
        return {QStringLiteral("Type"), HubDesignTokens::mint()};
    case UsageSessionKind::ai:
        return {QStringLiteral("AI"), HubDesignTokens::violet()};
    case UsageSessionKind::dictation:
        return {QStringLiteral("Mic"), HubDesignTokens::coral()};
    }
    return {};
}

// Converts to local time before dropping the date, since the hour depends on the zone. With the
// am/pm marker, h counts from 1 to 12 without a leading zero: 15:05 reads "3:05pm" in an English
// locale.
QString TodayDashboardView::sessionTime(const QDateTime& endedAt)
{
    return QLocale().toString(endedAt.toLocalTime().time(), QStringLiteral("h:mma")).toLower();
}

// Describes the five cards from left to right. The large figures come from the snapshot and the
// sparklines from the day list, so a card's two parts have separate sources. The member pointer
// tells sparkline() which counter to read.
QList<HubMetricCard::Fields> TodayDashboardView::cardFields(const Inputs& in)
{
    const UsageTodaySnapshot& s = in.snapshot;
    return {
        {QStringLiteral("Total words"), abbreviatedCount(s.totalWords), std::nullopt, true,
         sparkline(in.days, &UsageHistoryDay::words), HubDesignTokens::violet(), std::nullopt},
        {QStringLiteral("Dictations"), QString::number(s.dictationCount), std::nullopt, true,
         sparkline(in.days, &UsageHistoryDay::dictations), HubDesignTokens::coral(), std::nullopt},
        {QStringLiteral("AI rewrites"), QString::number(s.aiRewrites), s.aiRewritesDelta, false,
         sparkline(in.days, &UsageHistoryDay::rewrites), HubDesignTokens::mint(), std::nullopt},
        {QStringLiteral("Keystrokes saved"), abbreviatedCount(s.lifetimeKeystrokesSaved), std::nullopt, true,
         sparkline(in.days, &UsageHistoryDay::keystrokesSaved), HubDesignTokens::coral(),
         s.lifetimeKeystrokesSavedIsEstimate ? std::optional<QString>(QStringLiteral("incl. estimate")) : std::nullopt},
        {QStringLiteral("Time saved"), QString::number(s.timeSavedMinutes) + u'm', std::nullopt, true,
         sparkline(in.days, &UsageHistoryDay::timeSavedMinutes), HubDesignTokens::violet(), std::nullopt},
    };
}

// The explicit minimum width takes the place of the card's own minimum size hint, so the row of
// cards can shrink with a narrow window.
QWidget* TodayDashboardView::makeCard(const HubMetricCard::Fields& fields)
{
    auto* card = new HubMetricCard(fields);
    card->setObjectName(QStringLiteral("metric-card"));
    card->setMinimumWidth(10);
    return card;
}

// Creates the grid and refills m_cards with the cards in it, in cardFields() order. The grid has
// no parent yet, so the caller must put it somewhere.
QWidget* TodayDashboardView::overviewCards(const Inputs& in)
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("dashboard-cards"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(14);
    // Emptied before the loop appends, so that after a rebuild the list refers only to cards of
    // the new grid.
    m_cards.clear();
    const QList<HubMetricCard::Fields> cards = cardFields(in);
    for (int i = 0; i < cards.size(); ++i) {
        m_cards.append(makeCard(cards.at(i)));
        layout->addWidget(m_cards.last(), 0, i);
        // Equal stretch factors share the spare width evenly between the columns.
        layout->setColumnStretch(i, 1);
    }
    return grid;
}

// Wraps the content under a header and takes it over through the layout. With center set, spare
// height is split equally above and below the content; otherwise it all goes below and the content
// stays beneath the header.
QWidget* TodayDashboardView::panel(const QString& title, const std::optional<QString>& trailing, bool center,
                                   QWidget* content) const
{
    auto* box = new QWidget;
    box->setAccessibleName(title);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(hubPanelHeader(title, trailing));
    if (center) {
        column->addStretch(1);
        column->addWidget(content);
        column->addStretch(1);
    } else {
        column->addWidget(content);
        column->addStretch(1);
    }
    hubChunky(box, 16, HubDesignTokens::surface(), 2.5, 4);
    return box;
}

// Shows the snapshot's chips in their given order, or a hint when there are none. From the fifth
// chip on, the colours start again at violet.
QWidget* TodayDashboardView::topChipsPanel(const Inputs& in) const
{
    QWidget* content = nullptr;
    if (in.snapshot.topChips.isEmpty()) {
        content = label(QStringLiteral("No chips yet today"), 11, QFont::Normal, HubDesignTokens::ink3());
        content->setObjectName(QStringLiteral("dashboard-chips-empty"));
    } else {
        content = new QWidget;
        auto* flow = new FlowLayout(6, content);
        for (int i = 0; i < in.snapshot.topChips.size(); ++i) {
            auto* chip = new HubCapsuleLabel(in.snapshot.topChips.at(i).label, hubFont(11, QFont::Medium), chipColour(i),
                                             HubDesignTokens::navSurface(), QMargins(10, 5, 10, 5));
            chip->setObjectName(QStringLiteral("dashboard-chip"));
            flow->addWidget(chip);
        }
    }
    // The box is named here because panel() sets only an accessible name, which is the visible
    // title.
    QWidget* box = panel(QStringLiteral("Top chips"), std::nullopt, false, content);
    box->setObjectName(QStringLiteral("dashboard-top-chips"));
    return box;
}

// Builds a row per app with dot, name and percentage. The rows follow the snapshot's order, and
// that position alone picks the colour, so an app's colour can change when its rank does.
QWidget* TodayDashboardView::appBreakdownPanel(const Inputs& in) const
{
    QWidget* content = nullptr;
    if (in.snapshot.appBreakdown.isEmpty()) {
        content = label(QStringLiteral("Start typing in any app"), 11, QFont::Normal, HubDesignTokens::ink3());
        content->setObjectName(QStringLiteral("dashboard-apps-empty"));
    } else {
        content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (int i = 0; i < in.snapshot.appBreakdown.size(); ++i) {
            const UsageAppShare& app = in.snapshot.appBreakdown.at(i);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("dashboard-app-row"));
            row->setAccessibleName(app.name);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* dot = new Dot(appColour(i));
            dot->setObjectName(QStringLiteral("dashboard-app-dot"));
            // Dot is private to this file, so the property lets outside code read the colour
            // without knowing the type.
            dot->setProperty("colour", appColour(i));
            layout->addWidget(dot);
            QLabel* name = label(app.name, 12, QFont::Normal, HubDesignTokens::ink2());
            name->setObjectName(QStringLiteral("dashboard-app-name"));
            layout->addWidget(name);
            // Takes up the spare width, which pushes the percentage to the right edge.
            layout->addStretch(1);
            // Only the first percent sign starts a placeholder, as a digit follows it. The second
            // stays literal, so 42 gives "42%".
            QLabel* percent = label(QStringLiteral("%1%").arg(app.percent), 10, QFont::Normal, HubDesignTokens::ink3(),
                                    HubFontDesign::monospaced);
            percent->setObjectName(QStringLiteral("dashboard-app-percent"));
            layout->addWidget(percent);
            rows->addWidget(row);
        }
    }
    // Centred, unlike the chips: a short list sits in the middle of the height left under the
    // header.
    QWidget* box = panel(QStringLiteral("App breakdown"), std::nullopt, true, content);
    box->setObjectName(QStringLiteral("dashboard-app-breakdown"));
    return box;
}

// Lists the sessions in snapshot order with time, app, key count and badge. It uses hubPanel()
// instead of panel(), so the result is a HubCard.
QWidget* TodayDashboardView::sessionsPanel(const Inputs& in) const
{
    const QList<UsageSessionRecord>& sessions = in.snapshot.recentSessions;
    QWidget* content = nullptr;
    if (sessions.isEmpty()) {
        content = label(QStringLiteral("Sessions appear after you type, dictate, or run AI"), 11, QFont::Normal,
                        HubDesignTokens::ink3());
        content->setObjectName(QStringLiteral("dashboard-sessions-empty"));
    } else {
        content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        // No spacing here: the 8 pixel margins in the rows supply the gaps, which puts a divider
        // midway between two rows.
        rows->setSpacing(0);
        for (const UsageSessionRecord& session : sessions) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("dashboard-session-row"));
            row->setAccessibleName(session.appDisplayName);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 8, 0, 8);
            layout->setSpacing(10);
            QLabel* time = label(sessionTime(session.endedAt), 11, QFont::Normal, HubDesignTokens::ink3(),
                                 HubFontDesign::monospaced);
            time->setObjectName(QStringLiteral("dashboard-session-time"));
            // A fixed width lines up the app names whether the time is short, as in "1:05am", or
            // long, as in "12:30pm".
            time->setFixedWidth(48);
            layout->addWidget(time);
            QLabel* app = label(session.appDisplayName, 11, QFont::Normal, HubDesignTokens::ink2());
            app->setObjectName(QStringLiteral("dashboard-session-app"));
            layout->addWidget(app);
            layout->addStretch(1);
            QLabel* keys = label(QStringLiteral("%1 keys").arg(session.keystrokeCount), 10, QFont::Normal,
                                 HubDesignTokens::ink3(), HubFontDesign::monospaced);
            keys->setObjectName(QStringLiteral("dashboard-session-keys"));
            layout->addWidget(keys);
            // An unknown kind yields an empty text here, so the capsule is still created but
            // without a word in it.
            const SessionBadge badge = sessionBadge(session.kind);
            auto* badgeLabel = new HubCapsuleLabel(badge.text, hubFont(9, QFont::Medium, HubFontDesign::monospaced),
                                                   badge.tint, HubDesignTokens::navSurface(), QMargins(8, 3, 8, 3));
            badgeLabel->setObjectName(QStringLiteral("dashboard-session-badge"));
            layout->addWidget(badgeLabel);
            rows->addWidget(row);
            // Puts dividers between rows but not after the last one. The last row is recognised by
            // its id, so this depends on the ids in the list being distinct.
            if (session.id != sessions.last().id)
                rows->addWidget(new HubDivider);
        }
    }
    HubCard* card = hubPanel(QStringLiteral("Recent sessions"), std::nullopt, content);
    card->setObjectName(QStringLiteral("dashboard-sessions"));
    return card;
}
