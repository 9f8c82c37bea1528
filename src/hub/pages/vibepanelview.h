#pragma once

#include "settings/vibe.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class HubCaptionRow;
class HubChunkyCardButton;
class HubSession;
class HubTabBar;
class HubTransition;
class QVBoxLayout;

// The Vibe page: for each polish context the tone of the polish, and on "Auto Polish" how
// strongly every dictation is polished. Each choice is a card click, written at once through
// the settings bindings; the page keeps no copy of a setting.
class VibePanelView : public QWidget
{
    Q_OBJECT
public:
    struct AutoPolish
    {
        friend bool operator==(const AutoPolish&, const AutoPolish&) = default;
    };
    using Tab = std::variant<VibeContext, AutoPolish>;

    struct Preset
    {
        QString title;
        QString summary;
        QString example;
    };

    explicit VibePanelView(HubSession& session, QWidget* parent = nullptr);
    ~VibePanelView() override;

    // The five tabs in order: the four contexts, then Auto Polish.
    [[nodiscard]] static const QList<Tab>& allTabs();
    [[nodiscard]] static QString title(const Tab& tab);
    [[nodiscard]] static QString appList(VibeContext context);
    [[nodiscard]] static Preset preset(VibeTone tone);
    [[nodiscard]] static Preset preset(PolishIntensity intensity);

    [[nodiscard]] const Tab& selectedTab() const { return m_tab; }
    void selectTab(const Tab& tab);
    // The cards of the tab shown, in order.
    [[nodiscard]] QList<HubChunkyCardButton*> cards() const { return m_cards; }
    [[nodiscard]] static bool isSelected(const HubChunkyCardButton* card);
    // The blend of a card's selected look.
    [[nodiscard]] static HubTransition* selectionFade(HubChunkyCardButton* card);

private:
    void render();

    HubSession& m_session;
    Tab m_tab = VibeContext::personal;
    // The tab whose cards are shown.
    std::optional<Tab> m_cardsTab;
    HubTabBar* m_tabBar = nullptr;
    HubCaptionRow* m_caption = nullptr;
    class VibeCardGrid* m_grid = nullptr;
    QList<HubChunkyCardButton*> m_cards;
};
