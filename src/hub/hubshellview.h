#pragma once

#include "hub/hubdestination.h"
#include "hub/hubpages.h"
#include "hub/kit/hubsurfaces.h"
#include "hub/kit/hubtransition.h"
#include "settings/settingsbindings.h"

#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class AppUpdater;
class HubPanelChrome;
class HubSession;
class HubSidebarView;
class QVBoxLayout;

// What the privacy card of the first-run overlay is built with.
struct HubPrivacyCardArgs
{
    // The crash-report choice, present only when the build can send crash reports.
    std::optional<SettingBinding<bool>> sendCrashReports;
    // "Got it".
    std::function<void()> onContinue;
    // "Review privacy settings…".
    std::function<void()> onOpenPrivacySettings;
};
using HubPrivacyCardFactory = std::function<QWidget*(const HubPrivacyCardArgs&)>;
using HubUpdateNoticeFactory = std::function<QWidget*(AppUpdater&)>;

// The hub window's root: the sidebar beside the page of the selected destination, the update
// notice above the page, and the first-run privacy overlay. It follows "murnavel.hubNavigate"
// deep links and "murnavel.showPrivacyOnboarding" for as long as it exists.
//
// Each appearance refreshes the usage figures, opens the privacy overlay until the user has
// dismissed it once ("hasSeenPrivacyOnboarding"), and ends with the feedback prompt's check.
// Without a privacy card (setPrivacyCardFactory) there is no overlay and the flag stays unset.
class HubShellView : public HubAmbientBackground
{
    Q_OBJECT
public:
    static constexpr QStringView hasSeenPrivacyOnboardingKey = u"hasSeenPrivacyOnboarding";

    explicit HubShellView(HubSession& session, HubPageTable pages = HubPageTable::standard(), QWidget* parent = nullptr);
    ~HubShellView() override;

    void setPrivacyCardFactory(HubPrivacyCardFactory factory);
    // The update card above the page; without a factory (or without updates) nothing shows.
    void setUpdateNoticeFactory(HubUpdateNoticeFactory factory);

    [[nodiscard]] HubDestination selection() const { return m_selection; }
    // Selects a destination as the sidebar does; the page is rebuilt when it changes and fades
    // in with the sidebar's highlight, unless `animated` is false (a deep link).
    void select(HubDestination destination, bool animated = true);
    [[nodiscard]] const std::optional<QString>& pendingHistoryTab() const { return m_pendingHistoryTab; }
    [[nodiscard]] HubPendingValue& pendingSettingsCategory() { return m_pendingSettingsCategory; }

    [[nodiscard]] bool showPrivacyOnboarding() const { return m_showPrivacyOnboarding; }
    [[nodiscard]] bool crashReportsChoice() const { return m_crashReportsChoice; }
    [[nodiscard]] QWidget* privacyOverlay() const { return m_overlay; }
    void dismissPrivacyOnboarding();
    void openPrivacySettingsFromOverlay();

    [[nodiscard]] HubSidebarView* sidebar() const { return m_sidebar; }
    [[nodiscard]] HubPanelChrome* chrome() const { return m_chrome; }
    [[nodiscard]] QWidget* page() const;
    static constexpr std::chrono::milliseconds pageFadeDuration{150};
    // The new page's fade-in after a change of selection; null once it has ended.
    [[nodiscard]] HubTransition* pageFade() const { return m_pageFade; }

    // The notification handlers (connected to NotificationCenter::defaultCenter()).
    void handleHubNavigate(const QVariantMap& userInfo);
    void handleShowPrivacyOnboarding();

Q_SIGNALS:
    void selectionChanged(HubDestination destination);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void appeared();
    void rebuildPage(bool animated = true);
    void fadeInPage();
    void setShowPrivacyOnboarding(bool show);
    void setCrashReportsChoice(bool on);

    HubSession& m_session;
    HubPageTable m_pages;
    HubPrivacyCardFactory m_privacyCardFactory;
    HubDestination m_selection = HubDestination::today;
    std::optional<QString> m_pendingHistoryTab;
    HubPendingValue m_pendingSettingsCategory;
    bool m_showPrivacyOnboarding = false;
    bool m_crashReportsChoice = true;

    HubSidebarView* m_sidebar = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
    QWidget* m_updateNotice = nullptr;
    HubPanelChrome* m_chrome = nullptr;
    QWidget* m_overlay = nullptr;
    QPointer<HubTransition> m_pageFade;
};
