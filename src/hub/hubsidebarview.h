#pragma once

#include "hub/hubdestination.h"

#include <QAbstractButton>
#include <QColor>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class HubChunkyEffect;
class HubSession;
class QLabel;
class QMenu;
class QVBoxLayout;
struct UsageTodaySnapshot;

// One row of the sidebar: symbol, title, a flexible space and the optional badge. Selected:
// an orange raised surface; hovered and not selected: a faint ink fill.
class HubTransition;
class HubNavRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HubNavRow(HubDestination destination, QWidget* parent = nullptr);

    [[nodiscard]] HubDestination destination() const { return m_destination; }
    // Without `animated` the highlight takes its new look at once (a deep link).
    void setSelected(bool selected, bool animated = true);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setHovered(bool hovered);
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] HubTransition* selectionFade() const { return m_selectFade; }
    // The badge text and colour; none hides it.
    void setBadge(const std::optional<QString>& text, const QColor& colour = {});
    [[nodiscard]] std::optional<QString> badge() const { return m_badge; }
    [[nodiscard]] QColor badgeColour() const { return m_badgeColour; }

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void hoverEntered();
    void hoverLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void selectStep(double value);

    HubDestination m_destination;
    bool m_selected = false;
    bool m_hovered = false;
    std::optional<QString> m_badge;
    QColor m_badgeColour;
    HubChunkyEffect* m_surface = nullptr;
    HubTransition* m_hoverFade = nullptr;
    HubTransition* m_selectFade = nullptr;
};

// The hub's left column, 228 wide: the brand header, the six content rows, the copied-address
// notice, the Help / Report and Settings rows and the footer with the computer user's
// initials and name. Picking a content row asks the shell to select it; Settings opens the
// settings window and Help / Report the support menu, both leaving the selection alone.
class HubSidebarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 228;
    static constexpr std::chrono::milliseconds noticeDuration{3000};

    enum class BadgeStyle { violet, rose };

    explicit HubSidebarView(HubSession& session, QWidget* parent = nullptr);
    ~HubSidebarView() override;

    // The shell's selection, drawn as the selected row.
    void setSelection(HubDestination destination, bool animated = true);
    [[nodiscard]] HubDestination selection() const { return m_selection; }

    [[nodiscard]] HubNavRow* row(HubDestination destination) const;
    [[nodiscard]] std::optional<HubDestination> hoveredDestination() const { return m_hovered; }
    // Set while the copied notice shows.
    [[nodiscard]] std::optional<QUuid> emailCopiedNotice() const { return m_emailCopiedNotice; }
    [[nodiscard]] QWidget* emailCopiedView() const { return m_noticeView; }
    [[nodiscard]] HubTransition* emailCopiedSlide() const { return m_noticeSlide; }

    // The support menu's model, built afresh for each opening.
    [[nodiscard]] QMenu* buildSupportMenu(QWidget* parent);
    void showSupportMenu();
    void copySupportEmail();

    // Badges: the Dashboard's (peak speed, else the day's words, else none) and Settings'.
    [[nodiscard]] static std::optional<QString> dashboardBadge(const UsageTodaySnapshot& snapshot);
    [[nodiscard]] static std::optional<QString> settingsBadge(bool accessibilityTrusted);
    [[nodiscard]] static QColor badgeColour(BadgeStyle style);
    // The avatar's letters: the first characters of the first two space-separated words,
    // upper-cased; "MV" when none.
    [[nodiscard]] static QString userInitials(const QString& fullName);
    // "Murnavel user" when the system gives no name, "Computer" when it gives no computer name.
    [[nodiscard]] static QString displayedUserName(const QString& fullName);
    [[nodiscard]] static QString displayedComputerName(const QString& computerName);

Q_SIGNALS:
    // A content row was picked.
    void selectionRequested(HubDestination destination);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rowClicked(HubDestination destination);
    void refreshBadges();
    void refreshFooter();
    void openReport(const QString& kind);
    void hideNotice(const QUuid& id);
    void slideNotice(bool in);

    HubSession& m_session;
    HubDestination m_selection = HubDestination::today;
    std::optional<HubDestination> m_hovered;
    std::optional<QUuid> m_emailCopiedNotice;
    QList<HubNavRow*> m_rows;
    QWidget* m_noticeView = nullptr;
    QLabel* m_noticeAddress = nullptr;
    HubTransition* m_noticeSlide = nullptr;
    QLabel* m_avatar = nullptr;
    QLabel* m_userName = nullptr;
    QLabel* m_computerName = nullptr;
};
