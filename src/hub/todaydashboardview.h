#pragma once

#include "history/usagesessionrecord.h"
#include "history/usagesnapshot.h"
#include "hub/kit/hubmetriccard.h"
#include "platform/hotkeychord.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class HubLiveRefresh;
class HubSession;
class QVBoxLayout;

// The Dashboard page: a greeting, the getting-started banner (until the first word is
// counted), the words-per-minute hero with its pills, five metric cards with seven-day
// sparklines, the Top chips and App breakdown panels side by side, and the Recent sessions.
// It keeps no data: every figure comes from the usage store's published snapshot and history
// and the shortcuts from the settings, read again when the session announces a change (paced
// by HubLiveRefresh). Only the parts whose figures changed are built anew, so a refresh while
// typing repaints the hero and a card or two, not the whole page.
class TodayDashboardView : public QWidget
{
    Q_OBJECT
public:
    struct Pill
    {
        QString icon;
        QString label;
        QColor tint;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    struct SessionBadge
    {
        QString text;
        QColor tint;
    };

    explicit TodayDashboardView(HubSession& session, QWidget* parent = nullptr);
    ~TodayDashboardView() override;

    // The first space-separated word of the full name; the whole name when it has no word;
    // "there" when empty.
    [[nodiscard]] static QString firstName(const QString& fullName);
    // The hero's figure: the rate in plain digits, or "—" when it is 0 or less.
    [[nodiscard]] static QString heroFigure(qint64 combinedWPM);
    // Streak, then power hour and record when present.
    [[nodiscard]] static QList<Pill> heroPills(const UsageTodaySnapshot& snapshot);
    // Seven values from 0 to 1, oldest day first, today last (seven of 0.15 without history).
    [[nodiscard]] static QList<double> sparkline(const QList<UsageHistoryDay>& days, qint64 UsageHistoryDay::*counter);
    // violet, coral, mint, ink2 by index modulo 4; the app rows end in ink3 instead.
    [[nodiscard]] static QColor chipColour(int index);
    [[nodiscard]] static QColor appColour(int index);
    [[nodiscard]] static SessionBadge sessionBadge(UsageSessionKind kind);
    // "9:05am": the local time of `endedAt` in the pattern "h:mma" of the current locale,
    // lower-cased.
    [[nodiscard]] static QString sessionTime(const QDateTime& endedAt);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Inputs
    {
        UsageTodaySnapshot snapshot;
        QList<UsageHistoryDay> days;
        HotkeyChord keyboardChord;
        HotkeyChord dictationChord;
        QString fullName;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    [[nodiscard]] Inputs currentInputs() const;
    void render();
    void build(const Inputs& in);
    void replace(QWidget*& part, QWidget* fresh);
    [[nodiscard]] static bool sameHero(const Inputs& a, const Inputs& b);
    [[nodiscard]] static QList<HubMetricCard::Fields> cardFields(const Inputs& in);
    [[nodiscard]] static QWidget* makeCard(const HubMetricCard::Fields& fields);
    [[nodiscard]] QWidget* greeting(const Inputs& in) const;
    [[nodiscard]] QWidget* gettingStartedBanner(const Inputs& in) const;
    [[nodiscard]] QWidget* gettingStartedRow(const QString& icon, const QString& text, const HotkeyChord& chord,
                                             const QColor& tint) const;
    [[nodiscard]] QWidget* heroSection(const Inputs& in) const;
    [[nodiscard]] QWidget* heroPill(const Pill& pill) const;
    [[nodiscard]] QWidget* overviewCards(const Inputs& in);
    [[nodiscard]] QWidget* topChipsPanel(const Inputs& in) const;
    [[nodiscard]] QWidget* appBreakdownPanel(const Inputs& in) const;
    [[nodiscard]] QWidget* sessionsPanel(const Inputs& in) const;
    [[nodiscard]] QWidget* panel(const QString& title, const std::optional<QString>& trailing, bool center,
                                 QWidget* content) const;

    HubSession& m_session;
    HubLiveRefresh* m_refresh = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    // The parts of the body, replaced one by one.
    QWidget* m_greeting = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_hero = nullptr;
    QList<QWidget*> m_cards;
    QWidget* m_chips = nullptr;
    QWidget* m_apps = nullptr;
    QWidget* m_sessions = nullptr;
    std::optional<Inputs> m_shown;
};
