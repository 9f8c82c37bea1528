/*
 * Draws the dictionary page: learned words, saved words and replacement rules for typing or
 * dictation, plus the words blocked from suggestions. User actions change member state or call the
 * vocabulary store; renderChrome, renderList and renderBlocked then bring the frame, the rows and
 * the blocked section in line with that state. Learned words arrive asynchronously through
 * reloadLearned and are cached per tab, while saved words and rules are read from the store at
 * each list render. A state change shows only once the matching render method runs, either called
 * by the action or reached through the signals connected in the constructor.
 */
#include "hub/pages/vocabularypanelview.h"

#include "hub/hubliverefresh.h"
#include "hub/hubsession.h"
#include "hub/kit/alertpresenter.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/kit/hubtransition.h"
#include "hub/pages/pagewidgets.h"
#include "prediction/modelfallback.h"
#include "settings/settingsbindings.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"

#include <QCheckBox>
#include <QCollator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One line of text shortened in the middle when it does not fit.
class MiddleElidedLabel : public QLabel
{
public:
    // The full text is kept apart from the label's own text, because resizeEvent overwrites the
    // latter with a shortened copy.
    explicit MiddleElidedLabel(const QString& text) : m_full(text)
    {
        // Words come from the user, so something like "<b>" must appear literally and not be read
        // as rich text.
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("dictionary-row-title"));
        // Set once from the full text, so assistive tools still read the whole word when the
        // visible text is shortened.
        setAccessibleName(text);
        // Lets the layout squeeze the label well below its size hint; without a small minimum a
        // long word would push the row's buttons aside instead of being shortened.
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    [[nodiscard]] QString fullText() const { return m_full; }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Measured from the full text, not the displayed one. If the hint followed the shortened
        // text, the label would ask for less room after each cut and would not grow back when the
        // row gets wider. The 2 extra pixels leave slack so that a label at its hinted width isn't
        // elided.
        return QSize(fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from the full text each time, so widening the row brings letters back. The base
        // class setText is called directly, which leaves m_full as it was.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

QString trimmed(const QString& text)
{
    return text.trimmed();
}

// Keeps the items that match the filter, in their original order. The filter is trimmed and
// lowercased here, so " Btw " becomes "btw", and the predicate has to lowercase its own side
// before comparing. Callers name T explicitly, since it can't be deduced from a lambda passed as a
// std::function.
template <class T>
QList<T> filteredBy(const QList<T>& items, const QString& filter, const std::function<bool(const T&, const QString&)>& matches)
{
    const QString query = trimmed(filter).toLower();
    // A filter that is empty or only spaces counts as no filter and returns the whole list.
    if (query.isEmpty())
        return items;
    QList<T> kept;
    for (const T& item : items)
        if (matches(item, query))
            kept.append(item);
    return kept;
}

// Builds one small icon button for a row. It has no parent yet: the DictionaryRow that receives it
// must either place it in its layout or delete it.
HubIconButton* rowActionButton(const QString& symbol, const QString& help, bool destructive, const QString& objectName,
                               std::function<void()> action)
{
    auto* button = new HubIconButton(symbol, 13, destructive ? HubDesignTokens::rose() : HubDesignTokens::ink2(), QSize(22, 22));
    nameControl(button, objectName, help);
    button->setToolTip(help);
    // The button is its own connection context, so the action is released together with the button
    // when its row goes away.
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

// Shared by the filled star button and the star mark next to the title, so both have the same
// colour.
const QColor systemYellow(0xFF, 0xCC, 0x00);

} // namespace

VocabularyPanelView::VocabularyPanelView(HubSession& session, HubContentServices services, QWidget* parent)
    : QWidget(parent), m_session(session), m_services(std::move(services))
{
    setObjectName(QStringLiteral("hub-page-vocabulary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 6, 6);
    column->setSpacing(0);

    const HubPageHeader header = hubPageHeader(QStringLiteral("Dictionary"), {}, QStringLiteral("dictionary-add-new"));
    connect(header.addNew, &QAbstractButton::clicked, this, &VocabularyPanelView::beginAdding);
    column->addWidget(header.row);
    column->addSpacing(20);

    // buildToolbar runs while the arguments are evaluated, so m_searchButton, m_sortButton and
    // m_moreMenu already exist when renderChrome first uses them.
    m_tabBar = new HubTabBar({QStringLiteral("Typing"), QStringLiteral("Dictation")},
                             {QStringLiteral("dictionary-tab-typing"), QStringLiteral("dictionary-tab-dictation")},
                             HubDesignTokens::ink(), false, buildToolbar());
    connect(m_tabBar, &HubTabBar::tapped, this, [this](int index) { selectTab(index == 0 ? Tab::typing : Tab::dictation); });
    column->addWidget(m_tabBar);

    m_search = new HubSearchField(QStringLiteral("Search words"), QStringLiteral("dictionary"));
    m_searchSlot = new QWidget;
    auto* searchLayout = new QVBoxLayout(m_searchSlot);
    searchLayout->setContentsMargins(0, 14, 0, 0);
    searchLayout->addWidget(m_search);
    // Each change of the search text rebuilds the list, including the clear() in toggleSearch,
    // which is why that method needs no renderList of its own.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &VocabularyPanelView::renderList);
    column->addWidget(m_searchSlot);
    column->addSpacing(14);

    m_caption = new HubCaptionRow(QStringLiteral("sparkles"), {});
    m_caption->setObjectName(QStringLiteral("dictionary-caption"));
    column->addWidget(m_caption);
    column->addSpacing(2);

    // Has to come before the reveals below, because buildComposer also creates m_correctionRow,
    // which m_correctionReveal wraps.
    m_composer = buildComposer();
    column->addWidget(m_composer);

    auto* listSlot = new QWidget;
    auto* listLayout = new QVBoxLayout(listSlot);
    listLayout->setContentsMargins(0, 12, 0, 0);
    m_list = new HubRowsCard(18);
    m_list->setObjectName(QStringLiteral("dictionary-list"));
    listLayout->addWidget(m_list);
    column->addWidget(listSlot);

    m_blocked = new QWidget;
    m_blocked->setObjectName(QStringLiteral("dictionary-never-suggest"));
    auto* blockedLayout = new QVBoxLayout(m_blocked);
    blockedLayout->setContentsMargins(0, 22, 0, 0);
    blockedLayout->setSpacing(8);
    blockedLayout->addWidget(hubPageLabel(QStringLiteral("Never suggest"), 13, QFont::DemiBold, HubDesignTokens::ink()));
    m_blockedCard = new HubRowsCard(18);
    blockedLayout->addWidget(m_blockedCard);
    column->addWidget(m_blocked);

    m_bannerLabel = hubPageLabel({}, 11, QFont::Normal, HubDesignTokens::coral(), QStringLiteral("dictionary-banner"));
    m_bannerLabel->setWordWrap(true);
    m_bannerLabel->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_bannerLabel);
    column->addStretch(1);

    // Saved words and rules are read straight from the store, so its change signal is enough to
    // refresh them; the remove and star actions rely on this and do not render themselves.
    connect(m_services.vocabulary, &VocabularyStore::changed, this, &VocabularyPanelView::renderList);
    // Session changes redraw the blocked section as well as the list, because the blocklist lives
    // outside the vocabulary store and has no signal connected here.
    auto* live = new HubLiveRefresh(this, [this] {
        renderList();
        renderBlocked();
    });
    connect(&m_session, &HubSession::changed, live, &HubLiveRefresh::request);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this, [this](const QString& name) {
        // The notification centre posts by name for many events, so others are filtered out. The
        // name doesn't say which list changed, hence both are reloaded.
        if (name == MurnavelNotification::learnedVocabularyDidChange())
            reloadLearned(true, true);
    });
    // The search field, the add form and its correction line come and go ease-in-out over 0.18 s.
    constexpr std::chrono::milliseconds layoutMotion{180};
    // The three reveals must exist before the first renderChrome, which calls setShown on each of
    // them.
    m_searchReveal = new HubReveal(m_searchSlot, layoutMotion, QEasingCurve::InOutQuad);
    m_composerReveal = new HubReveal(m_composer, layoutMotion, QEasingCurve::InOutQuad);
    m_correctionReveal = new HubReveal(m_correctionRow, layoutMotion, QEasingCurve::InOutQuad);
    renderChrome();
    renderList();
    renderBlocked();
    // The page comes into view as it is built.
    reloadLearned(true, true);
}

VocabularyPanelView::~VocabularyPanelView() = default;

QWidget* VocabularyPanelView::buildToolbar()
{
    auto* toolbar = new QWidget;
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(16);
    m_searchButton = new HubIconButton(QStringLiteral("magnifyingglass"), 14, HubDesignTokens::ink3(), QSize(20, 20));
    nameControl(m_searchButton, QStringLiteral("dictionary-search-toggle"), QStringLiteral("Search"));
    connect(m_searchButton, &QAbstractButton::clicked, this, &VocabularyPanelView::toggleSearch);
    m_sortButton = new HubIconButton(QStringLiteral("arrow.up.arrow.down"), 14, HubDesignTokens::ink3(), QSize(20, 20));
    nameControl(m_sortButton, QStringLiteral("dictionary-sort-toggle"), QStringLiteral("Sort by most recent"));
    connect(m_sortButton, &QAbstractButton::clicked, this, &VocabularyPanelView::toggleSort);
    auto* refresh = new HubIconButton(QStringLiteral("arrow.clockwise"), 14, HubDesignTokens::ink3(), QSize(20, 20));
    nameControl(refresh, QStringLiteral("dictionary-refresh"), QStringLiteral("Refresh learned words"));
    connect(refresh, &QAbstractButton::clicked, this, &VocabularyPanelView::refreshLearned);
    auto* more = new HubIconButton(QStringLiteral("ellipsis"), 14, HubDesignTokens::ink3(), QSize(20, 20));
    nameControl(more, QStringLiteral("dictionary-more"), QStringLiteral("More"));
    m_moreMenu = new QMenu(this);
    QAction* clear = m_moreMenu->addAction(hubSymbolIcon(QStringLiteral("trash"), HubDesignTokens::rose()),
                                           QStringLiteral("Clear learned typing words"));
    clear->setObjectName(QStringLiteral("dictionary-clear-learned"));
    connect(clear, &QAction::triggered, this, &VocabularyPanelView::confirmClearLearned);
    // The menu opens at the button's lower left corner; popup returns at once, so the click
    // handler doesn't wait for a choice.
    connect(more, &QAbstractButton::clicked, this, [this, more] { m_moreMenu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    for (QWidget* button : {static_cast<QWidget*>(m_searchButton), static_cast<QWidget*>(m_sortButton),
                            static_cast<QWidget*>(refresh), static_cast<QWidget*>(more)})
        row->addWidget(button);
    return toolbar;
}

// Builds the add form: the word field, an optional second line for the replacement, and the
// buttons. Return in either field and the add button all lead to commitAdd, which decides between
// a word and a rule by m_addIsCorrection, not by which field was used.
QWidget* VocabularyPanelView::buildComposer()
{
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("dictionary-composer"));
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 10, 0, 0);
    auto* frame = new HubComposerFrame;
    slotLayout->addWidget(frame);
    QVBoxLayout* column = frame->contentLayout();
    column->setSpacing(10);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new HubSymbolView(QStringLiteral("plus"), 12, HubDesignTokens::violet(), false, 16));
    m_addField = hubPlainLineEdit({}, 13, QStringLiteral("dictionary-add-field"));
    connect(m_addField, &QLineEdit::returnPressed, this, &VocabularyPanelView::commitAdd);
    first->addWidget(m_addField, 1);
    column->addLayout(first);

    m_correctionRow = new QWidget;
    auto* second = new QHBoxLayout(m_correctionRow);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(10);
    second->addWidget(new HubSymbolView(QStringLiteral("arrow.turn.down.right"), 11, HubDesignTokens::ink3(), false, 16));
    m_correctionField = hubPlainLineEdit({}, 13, QStringLiteral("dictionary-correction-field"));
    connect(m_correctionField, &QLineEdit::returnPressed, this, &VocabularyPanelView::commitAdd);
    second->addWidget(m_correctionField, 1);
    column->addWidget(m_correctionRow);

    auto* third = new QHBoxLayout;
    third->setSpacing(12);
    m_correctionToggle = new QCheckBox(QStringLiteral("Correct a misspelling"));
    m_correctionToggle->setObjectName(QStringLiteral("dictionary-correction-toggle"));
    m_correctionToggle->setFont(hubFont(12));
    setHubTextColour(m_correctionToggle, HubDesignTokens::ink2());
    // A click on the checkbox changes m_addIsCorrection first and the form afterwards;
    // renderChrome covers the other direction, when the flag is reset in code.
    connect(m_correctionToggle, &QCheckBox::toggled, this, &VocabularyPanelView::setAddIsCorrection);
    third->addWidget(m_correctionToggle);
    third->addStretch(1);
    auto* cancel = new HubTextButton(QStringLiteral("Cancel"), HubTextButton::borderlessLook());
    cancel->setObjectName(QStringLiteral("dictionary-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &VocabularyPanelView::cancelAdding);
    third->addWidget(cancel);
    m_addButton = new HubTextButton(QStringLiteral("Add word"), HubTextButton::prominentLook());
    m_addButton->setObjectName(QStringLiteral("dictionary-commit"));
    connect(m_addButton, &QAbstractButton::clicked, this, &VocabularyPanelView::commitAdd);
    third->addWidget(m_addButton);
    column->addLayout(third);
    return slot;
}

QLineEdit* VocabularyPanelView::searchField() const
{
    return m_search->lineEdit();
}

// Gives each entry a key for the list signature in renderList and for the row's entryID property.
// Saved words and rules use their id, so the key survives a rename. Learned words have no id here
// and use the lowercased word: "Berlin" gives "learned-berlin". The prefixes keep the three kinds
// apart.
QString VocabularyPanelView::entryID(const Entry& entry)
{
    if (const auto* saved = std::get_if<SavedWord>(&entry))
        return QStringLiteral("saved-") + saved->id.toString(QUuid::WithoutBraces);
    if (const auto* learned = std::get_if<LearnedWordSummary>(&entry))
        return QStringLiteral("learned-") + learned->word.toLower();
    return QStringLiteral("rule-") + std::get<ReplacementRule>(entry).id.toString(QUuid::WithoutBraces);
}

QString VocabularyPanelView::ruleTitle(const ReplacementRule& rule)
{
    return rule.from + QStringLiteral("  →  ") + rule.to;
}

// Read at the moment of each store call, so an action goes to the list of the tab that is open
// then.
VocabularyList VocabularyPanelView::currentList() const
{
    return m_tab == Tab::typing ? VocabularyList::typing : VocabularyList::dictation;
}

// Returns the callback handed to the store with changes to saved words. It takes the keyterms
// string, puts it in the preferences and persists them. The lambda captures the session and not
// the page, so it doesn't depend on the page still existing, but the session has to outlive it.
VocabularyStore::SyncPreferences VocabularyPanelView::keytermSync() const
{
    HubSession* session = &m_session;
    return [session](const QString& keyterms) {
        session->preferences().setElevenLabsSTTKeytermsRaw(keyterms);
        session->preferences().persist();
    };
}

QString VocabularyPanelView::wordFieldPlaceholder() const
{
    if (m_tab == Tab::typing)
        return m_addIsCorrection ? QStringLiteral("Typed as (e.g. btw)") : QStringLiteral("Add a word or phrase");
    return m_addIsCorrection ? QStringLiteral("Heard as (e.g. murna vel)") : QStringLiteral("Add a word, name, or term");
}

QString VocabularyPanelView::correctionFieldPlaceholder() const
{
    return m_tab == Tab::typing ? QStringLiteral("Replace with (e.g. by the way)") : QStringLiteral("Replace with (e.g. Murnavel)");
}

// Collects what the open tab shows, in a fixed order: learned words, then saved words, then rules.
// The search filter applies to each group separately, and the sort setting affects only the saved
// words.
QList<VocabularyPanelView::Entry> VocabularyPanelView::entries() const
{
    const QString filter = m_search->lineEdit()->text();
    const VocabularyStore& store = *m_services.vocabulary;
    const bool typing = m_tab == Tab::typing;
    QList<Entry> out;
    for (const LearnedWordSummary& learned : filteredBy<LearnedWordSummary>(
             typing ? m_learnedTyping : m_learnedDictation, filter,
             [](const LearnedWordSummary& w, const QString& q) { return w.word.toLower().contains(q); }))
        out.append(learned);
    QList<SavedWord> saved = filteredBy<SavedWord>(typing ? store.typingWords() : store.dictationWords(), filter,
                                                   [](const SavedWord& w, const QString& q) { return w.text.toLower().contains(q); });
    if (m_sortByRecent) {
        // By recency the stars are ignored: newest first, and the stable sort keeps store order
        // for equal times.
        std::stable_sort(saved.begin(), saved.end(), [](const SavedWord& a, const SavedWord& b) { return a.addedAt > b.addedAt; });
    } else {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Otherwise starred words come first, and within each group the locale's order applies
        // without regard to case. With "beta" starred and "apple" and "Alpha" not, the result is
        // beta, Alpha, apple.
        std::stable_sort(saved.begin(), saved.end(), [&collator](const SavedWord& a, const SavedWord& b) {
            if (a.isStarred != b.isStarred)
                return a.isStarred;
            return collator.compare(a.text, b.text) < 0;
        });
    }
    for (const SavedWord& word : saved)
        out.append(word);
    // A rule matches on either side, so searching "way" finds a rule from "btw" to "by the way".
    for (const ReplacementRule& rule : filteredBy<ReplacementRule>(
             typing ? store.typingReplacementRules() : store.dictationReplacementRules(), filter,
             [](const ReplacementRule& r, const QString& q) { return r.from.toLower().contains(q) || r.to.toLower().contains(q); }))
        out.append(rule);
    return out;
}

QStringList VocabularyPanelView::blockedWords() const
{
    const QSet<QString>& blocklist = ModelFallback::blocklist();
    QStringList words(blocklist.begin(), blocklist.end());
    // A QSet has no defined order. Sorting gives the rows a steady order and lets renderBlocked
    // compare two snapshots directly; unsorted, equal sets could look different and cause a
    // rebuild.
    std::sort(words.begin(), words.end());
    return words;
}

// ---- Rendering ----

void VocabularyPanelView::renderChrome()
{
    // Pushes the frame state to the widgets: tab, search, sort, composer and banner. It reads only
    // members and leaves the rows alone, so it can run after any state change without disturbing
    // an open row editor.
    m_tabBar->setSelected(m_tab == Tab::typing ? 0 : 1);
    m_searchButton->setSymbol(m_showSearch ? QStringLiteral("magnifyingglass.circle.fill") : QStringLiteral("magnifyingglass"),
                              m_showSearch ? HubDesignTokens::violet() : HubDesignTokens::ink3());
    m_sortButton->setSymbol(m_sortByRecent ? QStringLiteral("arrow.up.arrow.down.circle.fill") : QStringLiteral("arrow.up.arrow.down"),
                            m_sortByRecent ? HubDesignTokens::violet() : HubDesignTokens::ink3());
    m_searchReveal->setShown(m_showSearch);
    m_caption->setContent(QStringLiteral("sparkles"),
                          m_tab == Tab::typing
                              ? QStringLiteral("Murnavel learns words as you type and boosts your saved words in suggestions. "
                                               "Star a word for higher priority.")
                              : QStringLiteral("Murnavel learns words as you dictate and boosts your saved words in speech "
                                               "recognition. Star a word for higher priority."));
    m_composerReveal->setShown(m_adding);
    m_addField->setPlaceholderText(wordFieldPlaceholder());
    // The accessible name follows the placeholder, because the field has no visible label and its
    // meaning changes with the tab and the correction switch.
    m_addField->setAccessibleName(wordFieldPlaceholder());
    m_correctionField->setPlaceholderText(correctionFieldPlaceholder());
    m_correctionField->setAccessibleName(correctionFieldPlaceholder());
    m_correctionReveal->setShown(m_addIsCorrection);
    // After a user click the box already matches the flag and this is skipped. It matters when
    // closeComposer or beginAdding resets the flag in code.
    if (m_correctionToggle->isChecked() != m_addIsCorrection) {
        // Without the blocker, setChecked would emit toggled, which runs setAddIsCorrection and
        // enters renderChrome again from inside itself.
        const QSignalBlocker blocker(m_correctionToggle);
        m_correctionToggle->setChecked(m_addIsCorrection);
    }
    m_addButton->setText(m_addIsCorrection ? QStringLiteral("Add rule") : QStringLiteral("Add word"));
    m_addButton->setAccessibleName(m_addButton->text());
    m_addButton->updateGeometry();
    m_bannerLabel->setText(m_banner.value_or(QString()));
    setHubTextColour(m_bannerLabel, m_bannerIsError ? HubDesignTokens::coral() : HubDesignTokens::ink3());
    // m_banner is optional: no value hides the label. Resetting it elsewhere therefore has no
    // visible effect until this method runs.
    m_bannerLabel->setVisible(m_banner.has_value());
}

// Turns an entry into a row with the buttons for its kind: edit, delete and star for a saved word,
// save and remove for a learned one, delete for a rule. The commit and cancel callbacks stay empty
// functions except for saved words, the only kind that can be edited.
QWidget* VocabularyPanelView::entryRow(const Entry& entry)
{
    DictionaryRow::Content content;
    QList<QWidget*> actions;
    std::function<void()> commit = [] {};
    std::function<void()> cancel = [] {};
    if (const auto* saved = std::get_if<SavedWord>(&entry)) {
        // Copied because the button lambdas outlive the temporary list that the entry belongs to.
        // Those that need only the id capture just that.
        const SavedWord word = *saved;
        content.title = word.text;
        content.isStarred = word.isStarred;
        content.isEditing = m_editingID == word.id;
        // The draft, not the stored text, fills the editor, so what was typed so far survives when
        // the list is rebuilt during an edit.
        content.editText = m_editDraft;
        commit = [this, word] { commitEdit(word); };
        cancel = [this] { cancelEditing(); };
        actions << rowActionButton(QStringLiteral("pencil"), QStringLiteral("Edit"), false, QStringLiteral("dictionary-edit"),
                                   [this, word] { beginEditing(word); })
                << rowActionButton(QStringLiteral("trash"), QStringLiteral("Delete"), true, QStringLiteral("dictionary-delete"),
                                   [this, id = word.id] { removeWord(id); });
        const QString starHelp = word.isStarred ? QStringLiteral("Starred — higher priority") : QStringLiteral("Star for higher priority");
        HubIconButton* star = rowActionButton(word.isStarred ? QStringLiteral("star.fill") : QStringLiteral("star"), starHelp, false,
                                              QStringLiteral("dictionary-star"), [this, id = word.id] { toggleStar(id); });
        // rowActionButton knows only the rose and the neutral colour, so the yellow is set
        // afterwards.
        if (word.isStarred)
            star->setSymbol(QStringLiteral("star.fill"), systemYellow);
        actions << star;
    } else if (const auto* learned = std::get_if<LearnedWordSummary>(&entry)) {
        const QString word = learned->word;
        content.title = word;
        content.isLearned = true;
        actions << rowActionButton(QStringLiteral("plus.circle"), QStringLiteral("Save to dictionary"), false,
                                   QStringLiteral("dictionary-pin-learned"), [this, word] { pinLearned(word); })
                << rowActionButton(QStringLiteral("trash"), QStringLiteral("Remove learned word"), true,
                                   QStringLiteral("dictionary-remove-learned"), [this, word] { removeLearned(word); });
    } else {
        const ReplacementRule rule = std::get<ReplacementRule>(entry);
        content.title = ruleTitle(rule);
        content.isRule = true;
        actions << rowActionButton(QStringLiteral("trash"), QStringLiteral("Delete rule"), true, QStringLiteral("dictionary-delete-rule"),
                                   [this, id = rule.id] { removeRule(id); });
    }
    auto* row = new DictionaryRow(content, actions, [this](const QString& text) { setEditDraft(text); }, commit, cancel);
    row->setProperty("entryID", entryID(entry));
    return row;
}

void VocabularyPanelView::renderList()
{
    const QList<Entry> list = entries();
    // The controller announces changes that have nothing to do with this list (usage while
    // typing); rows are rebuilt only when what they show changed, so an open editor keeps its
    // caret.
    QStringList shown;
    // Builds one signature line for each entry from whatever its row displays. The id alone would
    // miss a rename or a star, so a saved word adds its text and a star flag, and a rule adds its
    // title. Anything new shown in a row has to be added here too, or its changes won't appear.
    for (const Entry& entry : list) {
        QString line = entryID(entry);
        if (const auto* saved = std::get_if<SavedWord>(&entry))
            line += u'\x1f' + saved->text + (saved->isStarred ? u'*' : u' ');
        else if (const auto* rule = std::get_if<ReplacementRule>(&entry))
            line += u'\x1f' + ruleTitle(*rule);
        shown << line;
    }
    // Two more things change the rows without changing the entries: which word is being edited,
    // and whether a search is active. The second picks the empty text: with no entries at all,
    // typing "x" turns the last item from "1" to "0", and "No words yet" is replaced by "No
    // matches".
    shown << (m_editingID ? m_editingID->toString() : QString()) << QString::number(m_search->lineEdit()->text().isEmpty());
    if (shown == m_shownEntries)
        return;
    m_shownEntries = shown;
    QList<QWidget*> rows;
    if (list.isEmpty()) {
        const bool searching = !m_search->lineEdit()->text().isEmpty();
        rows.append(hubEmptyState(
            QStringLiteral("text.book.closed"), searching ? QStringLiteral("No matches") : QStringLiteral("No words yet"),
            searching ? QStringLiteral("Try a different search.")
                      : QStringLiteral("Tap “Add new” to save words, names, or phrases. Learned words appear here automatically."),
            QStringLiteral("dictionary-empty")));
    }
    for (const Entry& entry : list)
        rows.append(entryRow(entry));
    m_list->setRows(rows);
}

void VocabularyPanelView::renderBlocked()
{
    const QStringList words = blockedWords();
    // Set before the early return, since switching tabs must show or hide the section even when
    // the words are the same.
    m_blocked->setVisible(m_tab == Tab::typing && !words.isEmpty());
    if (words == m_shownBlocked)
        return;
    m_shownBlocked = words;
    QList<QWidget*> rows;
    for (const QString& word : words) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("dictionary-blocked-row"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(18, 10, 18, 10);
        layout->setSpacing(8);
        auto* label = new QLabel(word);
        label->setTextFormat(Qt::PlainText);
        styleHubLabel(label, 12, QFont::Normal, HubDesignTokens::ink2(), HubFontDesign::monospaced);
        layout->addWidget(label, 1);
        const QString help = QStringLiteral("Allow “") + word + QStringLiteral("” to be suggested again");
        auto* allow = new HubIconButton(QStringLiteral("minus.circle"), 13, HubDesignTokens::ink3(), QSize(22, 22));
        nameControl(allow, QStringLiteral("dictionary-allow-again"), help);
        allow->setToolTip(help);
        // The word is captured by value, because the button lives longer than this loop's list.
        connect(allow, &QAbstractButton::clicked, this, [this, word] { allowAgain(word); });
        layout->addWidget(allow);
        rows.append(row);
    }
    m_blockedCard->setRows(rows);
}

// ---- Learned words ----

void VocabularyPanelView::reloadLearned(bool typing, bool dictation)
{
    // Each reload replaces the one before it; an answer that arrives after a newer request is
    // dropped.
    const auto apply = [this](QFuture<QList<LearnedWordSummary>> future, quint64& generation, QList<LearnedWordSummary>& target) {
        // Typing and dictation have separate counters, so a reload of one never discards an answer
        // for the other. For example, two quick typing reloads get numbers 1 and 2; when answer 1
        // arrives the counter is at 2, so it is dropped, and only answer 2 is stored.
        const quint64 mine = ++generation;
        ++m_pendingReloads;
        QPointer<VocabularyPanelView> self(this);
        future.then(this, [self, mine, &generation, &target](const QList<LearnedWordSummary>& words) {
            // Checked before anything else, because generation and target refer to members of the
            // page and are gone with it.
            if (!self)
                return;
            // Counted down for a dropped answer too, since each request added one whether or not
            // its result is used.
            --self->m_pendingReloads;
            if (mine == generation) {
                target = words;
                self->renderList();
            }
        });
    };
    if (typing)
        apply(m_services.vocabulary->learnedTypingWords(learnedLimit, learnedMinimumScore), m_typingGeneration, m_learnedTyping);
    if (dictation)
        apply(m_services.vocabulary->learnedDictationWords(learnedLimit, learnedMinimumScore), m_dictationGeneration,
              m_learnedDictation);
}

void VocabularyPanelView::refreshLearned()
{
    reloadLearned(true, true);
    announce();
}

void VocabularyPanelView::confirmClearLearned()
{
    const HubAlert alert{QStringLiteral("Clear learned typing words?"),
                         QStringLiteral("This permanently deletes the words and phrases Murnavel has auto-learned from your typing. "
                                        "Saved words and rules aren't affected. It cannot be undone."),
                         {QStringLiteral("Clear"), QStringLiteral("Cancel")},
                         0,
                         1};
    // The alert hands back a choice only when it is finished, and the page may be destroyed in the
    // meantime; the guard is tested before any member is used again.
    QPointer<VocabularyPanelView> self(this);
    const int choice = m_services.alerts->present(this, alert);
    // The choice is an index into the button titles above, so 0 is "Clear". Any other result
    // leaves everything as it was.
    if (!self || choice != 0)
        return;
    ModelFallback::clearPersonalVocabulary();
    // Only the typing vocabulary was cleared, so the dictation words need no new request.
    reloadLearned(true, false);
    announce();
    setBanner(QStringLiteral("Cleared learned typing words."), false);
}

void VocabularyPanelView::pinLearned(const QString& word)
{
    m_banner.reset();
    // An empty result means success. The word goes into the list of the open tab, as with a word
    // typed into the composer; on failure the learned list isn't reloaded and only the error is
    // shown.
    if (const VocabularyResult error = addWord(word)) {
        setBanner(error->description(), true);
        return;
    }
    reloadLearned(true, true);
    announce();
    setBanner(QStringLiteral("Saved “") + word + QStringLiteral("” to your dictionary."), false);
}

// The two tabs forget a word differently. For dictation the service callback is asked to forget
// it; for typing the word goes onto the blocklist, which is what fills the "Never suggest"
// section, and allowAgain takes it off again.
void VocabularyPanelView::removeLearned(const QString& word)
{
    m_banner.reset();
    if (m_tab == Tab::dictation) {
        if (m_services.forgetLearnedDictationWord)
            m_services.forgetLearnedDictationWord(word);
        reloadLearned(false, true);
    } else {
        ModelFallback::addToBlocklist(word);
        reloadLearned(true, false);
    }
    announce();
    setBanner(QStringLiteral("Removed “") + word + QStringLiteral("” from learned words."), false);
}

void VocabularyPanelView::allowAgain(const QString& word)
{
    ModelFallback::removeFromBlocklist(word);
    SettingsBindings::Session& bindings = m_session.bindingsSession();
    if (bindings.isKeyboardPanelVisible()) {
        // With the keyboard panel open, a pending prediction refresh is cancelled and a new one
        // run at once, so the visible suggestions are worked out with the shorter blocklist.
        bindings.cancelPredictionRefresh();
        bindings.runPredictionRefresh();
    }
    announce();
}

// ---- Frame ----

void VocabularyPanelView::selectTab(Tab tab)
{
    // Switching needs no new request, because the learned words of both tabs are cached. An edit
    // in progress is dropped, as its word belongs to the list being left. An open composer stays,
    // and its text will be added to the newly chosen list.
    m_tab = tab;
    m_editingID.reset();
    m_editDraft.clear();
    renderChrome();
    renderList();
    renderBlocked();
}

void VocabularyPanelView::toggleSearch()
{
    m_showSearch = !m_showSearch;
    // Hiding the field also clears it; otherwise the list would stay filtered by a text the user
    // can no longer see.
    if (!m_showSearch)
        m_search->lineEdit()->clear();
    renderChrome();
}

void VocabularyPanelView::toggleSort()
{
    m_sortByRecent = !m_sortByRecent;
    renderChrome();
    renderList();
}

// Opens an empty composer in word mode. Any row editor is closed first, and beginEditing closes
// the composer in turn, so the two are not open together.
void VocabularyPanelView::beginAdding()
{
    const bool wasEditing = m_editingID.has_value();
    m_editingID.reset();
    m_editDraft.clear();
    m_banner.reset();
    m_addField->clear();
    m_correctionField->clear();
    m_addIsCorrection = false;
    m_adding = true;
    renderChrome();
    // renderChrome doesn't touch the rows, so an editor that was open needs a list render to turn
    // back into a normal row.
    if (wasEditing)
        renderList();
    // Focus waits for the next turn of the event loop, after the click has been handled and the
    // composer has begun to show. With the field as context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, m_addField, [field = m_addField] { field->setFocus(Qt::OtherFocusReason); });
}

// Shared by cancel, a successful add and the start of an edit. It leaves the banner value alone,
// so callers that want the message gone reset it themselves.
void VocabularyPanelView::closeComposer()
{
    m_adding = false;
    m_addField->clear();
    m_correctionField->clear();
    m_addIsCorrection = false;
    renderChrome();
}

void VocabularyPanelView::cancelAdding()
{
    closeComposer();
}

void VocabularyPanelView::setAddIsCorrection(bool correction)
{
    m_addIsCorrection = correction;
    renderChrome();
}

void VocabularyPanelView::setBanner(const QString& text, bool isError)
{
    m_banner = text;
    m_bannerIsError = isError;
    renderChrome();
}

// Tells the rest of the app through the bindings session that settings have changed. Actions call
// it after the store or blocklist has been updated, so listeners read the new state.
void VocabularyPanelView::announce()
{
    m_session.bindingsSession().announceChange();
}

// ---- Composer and entries ----

VocabularyResult VocabularyPanelView::addWord(const QString& word)
{
    // Used both by the composer and by pinLearned, so a typed and a learned word are saved in the
    // same way, including the keyterm callback.
    return m_services.vocabulary->add(word, currentList(), keytermSync());
}

// Adds a word or a rule, depending on the correction switch. With the switch on, "btw" and "by the
// way" become a rule shown as "btw  →  by the way". The form closes only on success or when the
// word is blank; after an error it stays open with its text, so the user can correct it.
void VocabularyPanelView::commitAdd()
{
    const QString word = trimmed(m_addField->text());
    // A blank word counts as cancelling, not as an error, even if a replacement has been typed.
    if (word.isEmpty()) {
        closeComposer();
        return;
    }
    m_banner.reset();
    VocabularyResult error;
    if (m_addIsCorrection) {
        const QString replacement = trimmed(m_correctionField->text());
        if (replacement.isEmpty()) {
            setBanner(QStringLiteral("Enter what it should be replaced with."), true);
            return;
        }
        error = m_services.vocabulary->addReplacementRule(word, replacement, false, currentList());
    } else {
        error = addWord(word);
    }
    // Both branches report through the same result, which holds a value only on failure.
    if (error) {
        setBanner(error->description(), true);
        return;
    }
    closeComposer();
    announce();
}

void VocabularyPanelView::beginEditing(const SavedWord& word)
{
    closeComposer();
    m_banner.reset();
    m_editingID = word.id;
    m_editDraft = word.text;
    // closeComposer has already rendered the frame, but before the banner was reset; this second
    // call is what hides the old message.
    renderChrome();
    renderList();
}

// Only stores the text. A render isn't needed while typing, and the draft is deliberately absent
// from the signature in renderList: a rebuild on each key press would replace the editor and lose
// the caret.
void VocabularyPanelView::setEditDraft(const QString& text)
{
    m_editDraft = text;
}

void VocabularyPanelView::commitEdit(const SavedWord& word)
{
    const QString text = trimmed(m_editDraft);
    // An empty or unchanged text ends the edit without calling the store. Surrounding spaces are
    // trimmed first, so adding only a space to "btw" counts as unchanged.
    if (text.isEmpty() || text == word.text) {
        cancelEditing();
        return;
    }
    m_banner.reset();
    // On failure m_editingID and the draft stay set, so the editor remains open with the text that
    // was refused and the banner explains why.
    if (const VocabularyResult error = m_services.vocabulary->rename(word.id, text, currentList(), keytermSync())) {
        setBanner(error->description(), true);
        return;
    }
    // Cleared before renderList, whose signature includes the edited id; that is what makes the
    // row switch back from editor to title.
    m_editingID.reset();
    m_editDraft.clear();
    renderChrome();
    renderList();
    announce();
}

void VocabularyPanelView::cancelEditing()
{
    m_editingID.reset();
    m_editDraft.clear();
    renderList();
}

void VocabularyPanelView::removeWord(const QUuid& id)
{
    m_services.vocabulary->remove(id, currentList(), keytermSync());
    announce();
}

void VocabularyPanelView::toggleStar(const QUuid& id)
{
    m_services.vocabulary->toggleStar(id, currentList(), keytermSync());
    announce();
}

void VocabularyPanelView::removeRule(const QUuid& id)
{
    // Unlike the saved word calls, this passes no keyterm callback.
    m_services.vocabulary->removeReplacementRule(id, currentList());
    announce();
}

// ---- DictionaryRow ----

DictionaryRow::DictionaryRow(const Content& content, QList<QWidget*> actions, std::function<void(const QString&)> onEditTextChanged,
                             std::function<void()> onCommitEdit, std::function<void()> onCancelEdit, QWidget* parent)
    : HubHoverRow(parent)
{
    // A row takes one of two forms, fixed when it is built: an editor with Save and Cancel, or a
    // title with marks and action buttons. Changing between them means building a new row, which
    // renderList does when the edited id changes.
    setObjectName(QStringLiteral("dictionary-row"));
    setMinimumHeight(50);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(10);
    if (content.isEditing) {
        setHoverFill(false);
        // The caller has built the action buttons in either case. They have no parent and aren't
        // placed in an editing row, so they would leak if they weren't deleted here.
        for (QWidget* action : actions)
            action->deleteLater();
        m_editor = hubPlainLineEdit({}, 14, QStringLiteral("dictionary-row-editor"));
        m_editor->setAccessibleName(QStringLiteral("Word"));
        m_editor->setText(content.editText);
        // textEdited fires only for input by the user, so filling the editor from the draft never
        // reports back as a change.
        connect(m_editor, &QLineEdit::textEdited, this, std::move(onEditTextChanged));
        // Copied here and moved only in the Save connection below. The order matters: if it were
        // moved first, the later connection would receive an empty function.
        connect(m_editor, &QLineEdit::returnPressed, this, onCommitEdit);
        row->addWidget(m_editor, 1);
        auto* save = new HubTextButton(QStringLiteral("Save"), HubTextButton::prominentLook());
        save->setObjectName(QStringLiteral("dictionary-row-save"));
        connect(save, &QAbstractButton::clicked, this, std::move(onCommitEdit));
        row->addWidget(save);
        auto* cancel = new HubTextButton(QStringLiteral("Cancel"), HubTextButton::borderlessLook());
        cancel->setObjectName(QStringLiteral("dictionary-row-cancel"));
        connect(cancel, &QAbstractButton::clicked, this, std::move(onCancelEdit));
        row->addWidget(cancel);
        return;
    }
    auto* title = new MiddleElidedLabel(content.title);
    styleHubLabel(title, 14, QFont::Normal, content.isRule ? HubDesignTokens::ink2() : HubDesignTokens::ink());
    row->addWidget(title);
    if (content.isLearned) {
        auto* mark = new HubSymbolView(QStringLiteral("sparkles"), 11, HubDesignTokens::violet(), false, 14);
        mark->setObjectName(QStringLiteral("dictionary-learned-mark"));
        row->addWidget(mark);
    }
    if (content.isStarred) {
        auto* mark = new HubSymbolView(QStringLiteral("star.fill"), 10, systemYellow, false, 14);
        mark->setObjectName(QStringLiteral("dictionary-star-mark"));
        row->addWidget(mark);
    }
    // The stretch takes up the spare width, so the marks stay next to the title and the actions
    // sit at the right edge; the fixed 8 pixels keep a gap when a long title uses up the row.
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(makeActions(actions));
}
