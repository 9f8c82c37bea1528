#pragma once

#include "hub/settings/settingscategory.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class HubPendingValue;
class HubSession;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsServices;

// One row of the settings sidebar: the category's symbol and title on a pill while current,
// a faint fill while the pointer is over it.
class HubTransition;
class SettingsSidebarRow : public QAbstractButton
{
    Q_OBJECT
public:
    SettingsSidebarRow(SettingsCategory category, QWidget* parent = nullptr);

    [[nodiscard]] SettingsCategory category() const { return m_category; }
    // Without `animated` the pill takes its new look at once (a category asked for by name).
    void setCurrent(bool current, bool animated = true);
    [[nodiscard]] bool isCurrent() const { return m_current; }
    [[nodiscard]] HubTransition* currentFade() const { return m_currentFade; }
    void setHovered(bool hovered);
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void pointerEntered(SettingsCategory category);
    void pointerLeft(SettingsCategory category);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsCategory m_category;
    bool m_current = false;
    bool m_hovered = false;
    HubTransition* m_currentFade = nullptr;
    HubTransition* m_hoverFade = nullptr;
};

// The frame of the settings area: a sidebar of the categories in two groups with the version
// at its foot, a hairline, and the scrolling content with the current category's title and
// page. Hosts (the hub's Settings page, the settings window) ask for a category through the
// pending value: a raw value that names a category is shown and cleared, any other text stays.
// The page is built anew whenever the category changes. Account and Diagnostics come from
// their own factories; without one the page says it is not available.
class SettingsPanelView : public QWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    SettingsPanelView(HubSession& session, SettingsServices& services, HubPendingValue& pendingCategory,
                      const std::optional<QString>& initialCategory = std::nullopt, QWidget* parent = nullptr);

    void setAccountPageFactory(PageFactory factory) { m_accountFactory = std::move(factory); }
    void setDiagnosticsPageFactory(PageFactory factory) { m_diagnosticsFactory = std::move(factory); }

    [[nodiscard]] SettingsCategory category() const { return m_category; }
    // As a sidebar click does; the page is rebuilt when the category changes.
    void setCategory(SettingsCategory category);
    [[nodiscard]] std::optional<SettingsCategory> hoveredCategory() const { return m_hovered; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* footerLabel() const { return m_footer; }
    [[nodiscard]] QList<SettingsSidebarRow*> rows() const { return m_rows; }
    // The sidebar's texts top to bottom: section titles and row titles.
    [[nodiscard]] QStringList sidebarTexts() const;

    // Shows the pending category when it names one, and clears it.
    void consumePending();

Q_SIGNALS:
    void categoryChanged(SettingsCategory category);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCategory(SettingsCategory category, bool animated);
    void rebuildPage(bool animated);
    [[nodiscard]] QWidget* buildPage(SettingsCategory category);
    void setHovered(std::optional<SettingsCategory> category);

    HubSession& m_session;
    SettingsServices& m_services;
    HubPendingValue& m_pending;
    SettingsCategory m_category = SettingsCategory::keyboard;
    std::optional<SettingsCategory> m_hovered;
    PageFactory m_accountFactory;
    PageFactory m_diagnosticsFactory;
    QList<SettingsSidebarRow*> m_rows;
    QList<QLabel*> m_sectionLabels;
    QLabel* m_title = nullptr;
    QLabel* m_footer = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_page = nullptr;
};
