#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class EmojiGrid;
class EmojiPickerSymbolButton;
class EmojiPickerTab;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class UserPreferences;

// The emoji picker: a search field, a strip of category tabs headed by Recent, and a scrolling
// grid of emoji. Choosing an emoji hands it to the insert handler (the typing controller's
// insertEmoji, which types it and records it as recent) and leaves the picker open. The picker
// writes no setting itself; the Recent tab follows recentEmojis live.
//
// Colours, scale and typeface come from the settings every time they change. Main thread only.
class EmojiPickerView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QStringView recentTabID = u"recent";

    explicit EmojiPickerView(UserPreferences& preferences, QWidget* parent = nullptr);
    ~EmojiPickerView() override;

    // Where chosen emoji go; the application wires the typing controller's insertEmoji here.
    void setInsertEmojiHandler(std::function<void(const QString&)> handler);
    // The system's reduce-motion display option: no hover growth or strip scrolling animations.
    void setReduceMotion(bool reduceMotion);

    [[nodiscard]] const QString& selectedCategoryID() const { return m_selectedCategoryID; }
    void setSelectedCategoryID(const QString& id);
    [[nodiscard]] QString searchText() const;
    void setSearchText(const QString& text);
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] int scrollAnchorIndex() const { return m_scrollAnchorIndex; }
    // "recent", then every catalog category's id.
    [[nodiscard]] QStringList categoryTabIDs() const;
    [[nodiscard]] QStringList displayedEmojis() const;
    // The empty-state text while the shown list is empty, else an empty string.
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] EmojiPickerLook look() const;

    // Steps the tab strip one tab back (-1) or forward (+1) from the anchor.
    void scrollCategories(int step);

    // The window reports the picker coming on and going off screen through show and hide.
    void comesOnScreen();
    void goesOffScreen();

Q_SIGNALS:
    void emojiChosen(const QString& emoji);
    // The user pressed into the search field: the window must accept keyboard focus.
    void searchFieldActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSearchBar();
    void buildTabStrip();
    void applyLook();
    void refresh();
    void choose(const QString& emoji);

    UserPreferences& m_preferences;
    std::function<void(const QString&)> m_insertEmoji;
    bool m_reduceMotion = false;
    QString m_selectedCategoryID = recentTabID.toString();
    int m_scrollAnchorIndex = 0;
    EmojiPickerLook m_look;

    QWidget* m_searchBar = nullptr;
    QWidget* m_magnifier = nullptr;
    QLineEdit* m_searchField = nullptr;
    EmojiPickerSymbolButton* m_clearButton = nullptr;
    QWidget* m_tabStrip = nullptr;
    EmojiPickerSymbolButton* m_previousButton = nullptr;
    EmojiPickerSymbolButton* m_nextButton = nullptr;
    QScrollArea* m_tabScroll = nullptr;
    QList<EmojiPickerTab*> m_tabs;
    QVariantAnimation* m_tabScrollAnimation = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    EmojiGrid* m_grid = nullptr;
};
