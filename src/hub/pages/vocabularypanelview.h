#pragma once

#include "hub/pages/hubcontentservices.h"
#include "hub/pages/pagewidgets.h"
#include "vocabulary/learnedwordsummary.h"
#include "vocabulary/vocabularystore.h"
#include "vocabulary/vocabularytypes.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class HubCaptionRow;
class HubIconButton;
class HubRowsCard;
class HubSearchField;
class HubReveal;
class HubSession;
class HubTabBar;
class HubTextButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

// The Dictionary page: for typing and for dictation, the words learned by themselves, the
// saved words and the replacement rules in one list, with search, a sort toggle, an add
// composer, in-place renaming, and on the Typing tab the never-suggest list. Store refusals
// and the outcome of learned-word actions show in a one-line banner at the foot.
class VocabularyPanelView : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { typing, dictation };
    static constexpr int learnedLimit = 200;
    static constexpr int learnedMinimumScore = 4;

    using Entry = std::variant<SavedWord, LearnedWordSummary, ReplacementRule>;

    VocabularyPanelView(HubSession& session, HubContentServices services, QWidget* parent = nullptr);
    ~VocabularyPanelView() override;

    [[nodiscard]] static QString entryID(const Entry& entry);
    [[nodiscard]] static QString ruleTitle(const ReplacementRule& rule);

    // State, for the tests and the rows.
    [[nodiscard]] Tab selectedTab() const { return m_tab; }
    [[nodiscard]] bool isAdding() const { return m_adding; }
    [[nodiscard]] bool addIsCorrection() const { return m_addIsCorrection; }
    [[nodiscard]] const std::optional<QUuid>& editingID() const { return m_editingID; }
    [[nodiscard]] const std::optional<QString>& banner() const { return m_banner; }
    [[nodiscard]] bool bannerIsError() const { return m_banner && m_bannerIsError; }
    [[nodiscard]] bool showsSearch() const { return m_showSearch; }
    [[nodiscard]] bool sortsByRecent() const { return m_sortByRecent; }
    // A learned-word reload has been asked for and not yet answered.
    [[nodiscard]] bool isReloadingLearned() const { return m_pendingReloads > 0; }
    [[nodiscard]] const QList<LearnedWordSummary>& learnedTypingWords() const { return m_learnedTyping; }
    [[nodiscard]] const QList<LearnedWordSummary>& learnedDictationWords() const { return m_learnedDictation; }
    // The rows of the list: learned, then saved, then rules, narrowed by the search.
    [[nodiscard]] QList<Entry> entries() const;
    // The never-suggest words in order.
    [[nodiscard]] QStringList blockedWords() const;
    [[nodiscard]] QString wordFieldPlaceholder() const;
    [[nodiscard]] QString correctionFieldPlaceholder() const;

    // Frame.
    void selectTab(Tab tab);
    void toggleSearch();
    void toggleSort();
    void refreshLearned();
    void beginAdding();
    void cancelAdding();
    void setAddIsCorrection(bool correction);
    // The more menu's "Clear learned typing words": asks, then clears on "Clear".
    void confirmClearLearned();
    // Composer and entries.
    void commitAdd();
    void beginEditing(const SavedWord& word);
    void setEditDraft(const QString& text);
    void commitEdit(const SavedWord& word);
    void cancelEditing();
    void removeWord(const QUuid& id);
    void toggleStar(const QUuid& id);
    void removeRule(const QUuid& id);
    void pinLearned(const QString& word);
    void removeLearned(const QString& word);
    void allowAgain(const QString& word);

    [[nodiscard]] QLineEdit* addField() const { return m_addField; }
    [[nodiscard]] QLineEdit* correctionField() const { return m_correctionField; }
    [[nodiscard]] QLineEdit* searchField() const;
    [[nodiscard]] QMenu* moreMenu() const { return m_moreMenu; }

private:
    [[nodiscard]] VocabularyList currentList() const;
    [[nodiscard]] VocabularyStore::SyncPreferences keytermSync() const;
    void reloadLearned(bool typing, bool dictation);
    void setBanner(const QString& text, bool isError);
    void closeComposer();
    void announce();
    void renderChrome();
    void renderList();
    void renderBlocked();
    [[nodiscard]] VocabularyResult addWord(const QString& word);
    [[nodiscard]] QWidget* buildToolbar();
    [[nodiscard]] QWidget* buildComposer();
    [[nodiscard]] QWidget* entryRow(const Entry& entry);

    HubSession& m_session;
    HubContentServices m_services;
    Tab m_tab = Tab::typing;
    bool m_showSearch = false;
    bool m_sortByRecent = false;
    bool m_adding = false;
    bool m_addIsCorrection = false;
    std::optional<QUuid> m_editingID;
    QString m_editDraft;
    std::optional<QString> m_banner;
    bool m_bannerIsError = false;
    QList<LearnedWordSummary> m_learnedTyping;
    QList<LearnedWordSummary> m_learnedDictation;
    quint64 m_typingGeneration = 0;
    quint64 m_dictationGeneration = 0;
    int m_pendingReloads = 0;
    QStringList m_shownEntries;
    std::optional<QStringList> m_shownBlocked;

    HubTabBar* m_tabBar = nullptr;
    HubIconButton* m_searchButton = nullptr;
    HubIconButton* m_sortButton = nullptr;
    QMenu* m_moreMenu = nullptr;
    HubSearchField* m_search = nullptr;
    QWidget* m_searchSlot = nullptr;
    HubCaptionRow* m_caption = nullptr;
    QWidget* m_composer = nullptr;
    HubReveal* m_searchReveal = nullptr;
    HubReveal* m_composerReveal = nullptr;
    HubReveal* m_correctionReveal = nullptr;
    QLineEdit* m_addField = nullptr;
    QWidget* m_correctionRow = nullptr;
    QLineEdit* m_correctionField = nullptr;
    QCheckBox* m_correctionToggle = nullptr;
    HubTextButton* m_addButton = nullptr;
    HubRowsCard* m_list = nullptr;
    QWidget* m_blocked = nullptr;
    HubRowsCard* m_blockedCard = nullptr;
    QLabel* m_bannerLabel = nullptr;
};

// A row of the Dictionary list: the title with its learned or star mark and, while the
// pointer is over it, the entry's actions; or, for the saved word being renamed, an editor
// with "Save" and "Cancel".
class DictionaryRow : public HubHoverRow
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        bool isLearned = false;
        bool isStarred = false;
        bool isRule = false;
        bool isEditing = false;
        QString editText;
    };

    DictionaryRow(const Content& content, QList<QWidget*> actions, std::function<void(const QString&)> onEditTextChanged,
                  std::function<void()> onCommitEdit, std::function<void()> onCancelEdit, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* editor() const { return m_editor; }

private:
    QLineEdit* m_editor = nullptr;
};
