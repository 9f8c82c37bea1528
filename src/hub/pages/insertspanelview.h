#pragma once

#include "hub/pages/hubcontentservices.h"
#include "hub/pages/pagewidgets.h"
#include "vocabulary/insertsstore.h"

#include <QWidget>

#include <optional>

class HubCaptionRow;
class HubComposerFrame;
class HubIconButton;
class HubRowsCard;
class HubSearchField;
class HubReveal;
class HubSession;
class HubTabBar;
class HubTransition;
class HubTextButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The Inserts page: the user's text-expansion inserts on a Typing and a Dictation tab, with a
// search field, a composer that adds or edits one insert, and the store's refusal shown as a
// banner under the list. The store alone validates, orders and saves; the page shows its
// error texts unchanged.
class InsertsPanelView : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { typing, dictation };

    InsertsPanelView(HubSession& session, HubContentServices services, QWidget* parent = nullptr);
    ~InsertsPanelView() override;

    [[nodiscard]] static InsertsStore::Scope scope(Tab tab);
    [[nodiscard]] static QString caption(Tab tab);

    [[nodiscard]] Tab selectedTab() const { return m_tab; }
    [[nodiscard]] bool isComposing() const { return m_composing; }
    [[nodiscard]] const std::optional<QUuid>& editingID() const { return m_editingID; }
    [[nodiscard]] const std::optional<QString>& banner() const { return m_banner; }
    [[nodiscard]] bool showsSearch() const { return m_showSearch; }
    // The list shown: the tab's inserts narrowed by the search text.
    [[nodiscard]] QList<TextInsert> filteredInserts() const;
    // The trimmed trigger holds a space between words.
    [[nodiscard]] bool draftTriggerHasSpace() const;

    void selectTab(Tab tab);
    void toggleSearch();
    void beginAdding();
    void beginEditing(const TextInsert& insert);
    void cancelComposing();
    void commit();
    void deleteInsert(const QUuid& id);

    [[nodiscard]] QLineEdit* triggerField() const { return m_trigger; }
    [[nodiscard]] QPlainTextEdit* expansionField() const { return m_expansion; }
    [[nodiscard]] QLineEdit* searchField() const;

private:
    void renderList();
    void renderChrome();
    void setBanner(const std::optional<QString>& text);
    void focusTriggerSoon();
    void animateListChange(int fromHeight);
    [[nodiscard]] QWidget* buildComposer();

    HubSession& m_session;
    HubContentServices m_services;
    Tab m_tab = Tab::typing;
    bool m_showSearch = false;
    bool m_composing = false;
    std::optional<QUuid> m_editingID;
    std::optional<QString> m_banner;

    HubIconButton* m_searchButton = nullptr;
    HubTabBar* m_tabBar = nullptr;
    HubCaptionRow* m_caption = nullptr;
    HubSearchField* m_search = nullptr;
    QWidget* m_searchSlot = nullptr;
    QWidget* m_composer = nullptr;
    HubReveal* m_searchReveal = nullptr;
    HubReveal* m_composerReveal = nullptr;
    QLineEdit* m_trigger = nullptr;
    QPlainTextEdit* m_expansion = nullptr;
    HubTextButton* m_primary = nullptr;
    QLabel* m_warning = nullptr;
    HubRowsCard* m_list = nullptr;
    HubTransition* m_listMotion = nullptr;
    QLabel* m_bannerLabel = nullptr;
};

// One insert of the list: the trigger chip over the expansion (line breaks as spaces, two
// lines at most), and while the pointer is over it the edit and delete buttons.
class InsertRow : public HubHoverRow
{
    Q_OBJECT
public:
    InsertRow(const TextInsert& insert, std::function<void()> onEdit, std::function<void()> onDelete,
              QWidget* parent = nullptr);
    // The expansion as the row shows it: line feeds as spaces.
    [[nodiscard]] static QString expansionLine(const QString& expansion);
};
