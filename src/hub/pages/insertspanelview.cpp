/*
 * Shows the text inserts of the chosen tab and lets the user search, add, edit and delete them.
 * The handlers change a small state (tab, search shown, composing, edited id, banner) and then
 * call renderChrome for the controls around the list or renderList for its rows. Saving and
 * deleting go to the store and do not touch the rows; the list is read again when the store
 * signals insertsChanged. A commit that the store refuses leaves the draft open and puts the
 * reason in the banner.
 */
#include "hub/pages/insertspanelview.h"

#include "hub/hubsession.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubtransition.h"
#include "hub/pages/pagewidgets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Wrapping text cut after `maxLines` lines with an ellipsis at the end of the last one.
class ClampedLabel : public QWidget
{
public:
    ClampedLabel(const QString& text, int maxLines) : m_text(text), m_maxLines(maxLines)
    {
        setObjectName(QStringLiteral("insert-expansion"));
        setFont(hubFont(12));
        // The height depends on how the text wraps, so the layout has to ask for it by width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The whole text, so that a screen reader also gets what the ellipsis cuts off.
        setAccessibleName(text);
    }

    [[nodiscard]] QString text() const { return m_text; }
    // The lines drawn at `width`, the last one elided when the text goes on.
    [[nodiscard]] QStringList lines(int width) const
    {
        // Breaks the text as it would wrap at `width`, but gives the last permitted line all the
        // text that is left and lets it be elided. With two lines and a text that wraps to five,
        // the first line comes out as laid out, and the second starts where line two starts and
        // ends in an ellipsis. If the rest fits, elidedText returns it unchanged.
        QStringList out;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // A widget not laid out yet can have no width; the line breaking gets at least 1.
            line.setLineWidth(std::max(1, width));
            // `out` holds the lines before this one: with m_maxLines at 2, the last line is
            // reached when one is stored.
            if (out.size() == m_maxLines - 1) {
                const QString rest = m_text.mid(line.textStart());
                out.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, std::max(1, width)));
                break;
            }
            out.append(m_text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return out;
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        // Uses the same line breaking as paintEvent, so the height asked for matches the lines
        // drawn. At least one line is reserved, even if no line came out.
        return int(std::max<qsizetype>(1, lines(width).size())) * QFontMetrics(font()).lineSpacing();
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // No real width is known here, so the first 60 characters stand for the preferred width
        // and 400 is assumed for the height.
        return QSize(QFontMetrics(font()).horizontalAdvance(m_text.left(60)), heightForWidth(400));
    }
    // Small on purpose: a long expansion wraps and is cut instead of forcing the page wider.
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(40, QFontMetrics(font()).lineSpacing()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(HubDesignTokens::ink2());
        const int spacing = QFontMetrics(font()).lineSpacing();
        int y = 0;
        // Broken again at the present width, so a resize moves the ellipsis without any stored
        // lines to refresh.
        for (const QString& line : lines(width())) {
            p.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
    }

private:
    QString m_text;
    // Must be at least 1. With 0, lines() would compare its count with -1, never match, and cut
    // nothing.
    int m_maxLines;
};

} // namespace

// Builds the page from top to bottom, then the motion objects for the widgets just made, and
// renders last, because renderChrome and renderList use members from all of these steps.
// `services.inserts` must not be null: the constructor connects to it and reads from it.
InsertsPanelView::InsertsPanelView(HubSession& session, HubContentServices services, QWidget* parent)
    : QWidget(parent), m_session(session), m_services(std::move(services))
{
    setObjectName(QStringLiteral("hub-page-inserts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 6, 6);
    column->setSpacing(0);

    m_searchButton = new HubIconButton(QStringLiteral("magnifyingglass"), 14, HubDesignTokens::ink3(), QSize(28, 28));
    nameControl(m_searchButton, QStringLiteral("inserts-search-toggle"), QStringLiteral("Search"));
    connect(m_searchButton, &QAbstractButton::clicked, this, &InsertsPanelView::toggleSearch);
    const HubPageHeader header = hubPageHeader(QStringLiteral("Inserts"), {m_searchButton}, QStringLiteral("inserts-add-new"));
    connect(header.addNew, &QAbstractButton::clicked, this, &InsertsPanelView::beginAdding);
    column->addWidget(header.row);
    column->addSpacing(4 + 14);

    m_tabBar = new HubTabBar({QStringLiteral("Typing"), QStringLiteral("Dictation")},
                             {QStringLiteral("inserts-tab-typing"), QStringLiteral("inserts-tab-dictation")},
                             HubDesignTokens::ink(), false);
    connect(m_tabBar, &HubTabBar::tapped, this, [this](int index) { selectTab(index == 0 ? Tab::typing : Tab::dictation); });
    column->addWidget(m_tabBar);
    column->addSpacing(14);

    m_caption = new HubCaptionRow(QStringLiteral("sparkles"), caption(Tab::typing));
    m_caption->setObjectName(QStringLiteral("inserts-caption"));
    column->addWidget(m_caption);
    column->addSpacing(2);

    m_search = new HubSearchField(QStringLiteral("Search inserts"), QStringLiteral("inserts"));
    // The slot carries the 14 gap above the field, so the gap comes and goes together with it.
    m_searchSlot = new QWidget;
    auto* searchLayout = new QVBoxLayout(m_searchSlot);
    searchLayout->setContentsMargins(0, 14, 0, 0);
    searchLayout->addWidget(m_search);
    // Filters on each change of the text, including the clearing done by toggleSearch.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &InsertsPanelView::renderList);
    column->addWidget(m_searchSlot);

    m_composer = buildComposer();
    column->addWidget(m_composer);

    auto* listSlot = new QWidget;
    auto* listLayout = new QVBoxLayout(listSlot);
    listLayout->setContentsMargins(0, 12, 0, 0);
    m_list = new HubRowsCard(18);
    m_list->setObjectName(QStringLiteral("inserts-list"));
    listLayout->addWidget(m_list);
    column->addWidget(listSlot);

    m_bannerLabel = hubPageLabel({}, 11, QFont::Normal, HubDesignTokens::coral(), QStringLiteral("inserts-banner"));
    m_bannerLabel->setWordWrap(true);
    m_bannerLabel->setContentsMargins(0, 10, 0, 0);
    column->addWidget(m_bannerLabel);
    column->addStretch(1);

    // The search field, the composer and the tabs' look change together, ease-in-out over 0.18 s.
    constexpr std::chrono::milliseconds layoutMotion{180};
    m_searchReveal = new HubReveal(m_searchSlot, layoutMotion, QEasingCurve::InOutQuad);
    m_composerReveal = new HubReveal(m_composer, layoutMotion, QEasingCurve::InOutQuad);
    m_tabBar->setSelectionMotion(layoutMotion, QEasingCurve::InOutQuad);
    m_listMotion = new HubTransition(m_list, layoutMotion, QEasingCurve::InOutQuad);
    m_listMotion->setObjectName(QStringLiteral("inserts-list-motion"));
    // The motion rests in its "on" state; animateListChange sets it back to "off" before it plays.
    m_listMotion->jumpTo(true);

    // Also brings in changes to the store that were not made on this page.
    connect(m_services.inserts, &InsertsStore::insertsChanged, this, &InsertsPanelView::renderList);
    renderChrome();
    renderList();
}

InsertsPanelView::~InsertsPanelView() = default;

InsertsStore::Scope InsertsPanelView::scope(Tab tab)
{
    // The scope is used for reading as well as for saving, so a draft is stored under the tab that
    // is open when it is committed.
    return tab == Tab::typing ? InsertsStore::Scope::typing : InsertsStore::Scope::dictation;
}

QString InsertsPanelView::caption(Tab tab)
{
    return tab == Tab::typing
               ? QStringLiteral("Type a short trigger and Murnavel swaps in the full text — signatures, links, canned replies. "
                                "Triggers also appear as underlined chips in your suggestions.")
               : QStringLiteral("Say a trigger phrase while dictating and Murnavel swaps in the full text. Multi-word "
                                "triggers are allowed here.");
}

// Makes the trigger and expansion fields, the commit button and the multi-word warning, and
// returns their container for the caller to place. It has to run before the first renderChrome,
// which reads the trigger and sets the button and the warning.
QWidget* InsertsPanelView::buildComposer()
{
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("inserts-composer"));
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 12, 0, 0);
    auto* frame = new HubComposerFrame;
    slotLayout->addWidget(frame);
    QVBoxLayout* column = frame->contentLayout();
    column->setSpacing(12);

    // `inset` picks one of two sets of margins and is not used as a measure itself: 6 gives 6 on
    // all sides, and any other value, such as the trigger's 10, gives 10 at the sides and 8 above
    // and below.
    const auto field = [](QWidget* editor, const QString& label, double inset) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 6, 4);
        layout->setSpacing(6);
        layout->addWidget(hubPageLabel(label, 11, QFont::Medium, HubDesignTokens::ink3()));
        auto* surface = new QWidget;
        auto* inner = new QVBoxLayout(surface);
        inner->setContentsMargins(inset == 6 ? 6 : 10, inset == 6 ? 6 : 8, inset == 6 ? 6 : 10, inset == 6 ? 6 : 8);
        inner->addWidget(editor);
        hubChunky(surface, 8, HubDesignTokens::surface(), 2.5, 4);
        layout->addWidget(surface);
        return box;
    };
    m_trigger = hubPlainLineEdit(QStringLiteral("e.g. sig"), 13, QStringLiteral("inserts-trigger-field"));
    m_trigger->setAccessibleName(QStringLiteral("Trigger"));
    // The multi-word warning depends on this text, so the chrome is rendered at each change.
    connect(m_trigger, &QLineEdit::textChanged, this, &InsertsPanelView::renderChrome);
    column->addWidget(field(m_trigger, QStringLiteral("Trigger"), 10));

    m_expansion = new QPlainTextEdit;
    m_expansion->setObjectName(QStringLiteral("inserts-expansion-field"));
    m_expansion->setAccessibleName(QStringLiteral("Inserts this text"));
    m_expansion->setFrameShape(QFrame::NoFrame);
    m_expansion->setFont(hubFont(13));
    m_expansion->setMinimumHeight(90);
    m_expansion->setMaximumHeight(180);
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_expansion->setTabChangesFocus(true);
    QPalette palette = m_expansion->palette();
    // Lets the surface behind the editor show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, HubDesignTokens::ink());
    m_expansion->setPalette(palette);
    column->addWidget(field(m_expansion, QStringLiteral("Inserts this text"), 6));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(18);
    buttons->addStretch(1);
    auto* cancel = new HubTextButton(QStringLiteral("Cancel"), HubTextButton::borderlessLook());
    cancel->setObjectName(QStringLiteral("inserts-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &InsertsPanelView::cancelComposing);
    buttons->addWidget(cancel);
    m_primary = new HubTextButton(QStringLiteral("Add insert"), HubTextButton::prominentLook());
    m_primary->setObjectName(QStringLiteral("inserts-commit"));
    connect(m_primary, &QAbstractButton::clicked, this, &InsertsPanelView::commit);
    buttons->addWidget(m_primary);
    column->addLayout(buttons);

    // Only a hint: renderChrome shows or hides it, and commit passes a trigger with spaces on to
    // the store all the same.
    m_warning = hubPageLabel(QStringLiteral("Multi-word triggers don’t fire while typing. Use the Dictation tab for phrases."),
                             10, QFont::Normal, HubDesignTokens::ink3(), QStringLiteral("inserts-multiword-warning"));
    column->addWidget(m_warning);
    return slot;
}

QLineEdit* InsertsPanelView::searchField() const
{
    return m_search->lineEdit();
}

QList<TextInsert> InsertsPanelView::filteredInserts() const
{
    // Keeps the store's order. The query is trimmed and both sides are lower-cased, and a match in
    // either text is enough: typing "SIG " becomes "sig" and keeps an insert with the trigger
    // "sig" as well as one whose expansion holds "Signature".
    QList<TextInsert> inserts = m_services.inserts->inserts(scope(m_tab));
    const QString query = m_search->lineEdit()->text().trimmed().toLower();
    if (query.isEmpty())
        return inserts;
    inserts.removeIf([&query](const TextInsert& insert) {
        return !insert.trigger.toLower().contains(query) && !insert.expansion.toLower().contains(query);
    });
    return inserts;
}

bool InsertsPanelView::draftTriggerHasSpace() const
{
    // Trimming first means that "sig " does not count while "my sig" does. Only the plain space is
    // looked for, not a tab.
    return m_trigger->text().trimmed().contains(QChar(u' '));
}

// Brings the controls around the list in line with the state members. It changes none of them, so
// it can run after any change and as often as needed; the rows are left to renderList.
void InsertsPanelView::renderChrome()
{
    m_tabBar->setSelected(m_tab == Tab::typing ? 0 : 1);
    m_caption->setContent(QStringLiteral("sparkles"), caption(m_tab));
    m_searchButton->setSymbol(m_showSearch ? QStringLiteral("magnifyingglass.circle.fill") : QStringLiteral("magnifyingglass"),
                              m_showSearch ? HubDesignTokens::violet() : HubDesignTokens::ink3());
    m_searchReveal->setShown(m_showSearch);
    m_composerReveal->setShown(m_composing);
    // The same test decides in commit between update and add, so the button's word matches what a
    // click will do.
    m_primary->setText(m_editingID ? QStringLiteral("Save") : QStringLiteral("Add insert"));
    m_primary->setAccessibleName(m_primary->text());
    // The button is fixed to its size hint, which follows the text, so the layout has to measure
    // it again when "Add insert" becomes "Save".
    m_primary->updateGeometry();
    m_warning->setVisible(draftTriggerHasSpace() && m_tab == Tab::typing);
    m_bannerLabel->setText(m_banner.value_or(QString()));
    m_bannerLabel->setVisible(m_banner.has_value());
}

// Builds all rows anew. The old ones may include the row whose button was just clicked, which is
// why the card deletes them later and not at once.
void InsertsPanelView::renderList()
{
    const QList<TextInsert> inserts = filteredInserts();
    QList<QWidget*> rows;
    if (inserts.isEmpty()) {
        // An empty list has two possible reasons, and the search text tells which message fits.
        const bool searching = !m_search->lineEdit()->text().isEmpty();
        rows.append(hubEmptyState(QStringLiteral("text.append"),
                                  searching ? QStringLiteral("No matches") : QStringLiteral("No inserts yet"),
                                  searching ? QStringLiteral("Try a different search.")
                                            : QStringLiteral("Tap “Add new” to save a trigger and the text it expands into."),
                                  QStringLiteral("inserts-empty")));
    }
    // The callbacks hold copies, because `inserts` is gone by the time a button is clicked.
    for (const TextInsert& insert : inserts)
        rows.append(new InsertRow(
            insert, [this, insert] { beginEditing(insert); }, [this, id = insert.id] { deleteInsert(id); }));
    m_list->setRows(rows);
}

void InsertsPanelView::setBanner(const std::optional<QString>& text)
{
    m_banner = text;
    renderChrome();
}

void InsertsPanelView::selectTab(Tab tab)
{
    // Read before the rows are replaced, since the glide starts from the old height.
    const int listHeight = m_list->height();
    m_tab = tab;
    // A draft does not survive a tap on a tab, not even on the one already open. m_tab is set
    // first because this call renders the chrome.
    cancelComposing();
    m_banner.reset();
    renderChrome();
    renderList();
    animateListChange(listHeight);
}

void InsertsPanelView::animateListChange(int fromHeight)
{
    // The other tab's rows fade in while the card glides from its old height to its new one.
    const auto settle = [this] {
        m_list->setGraphicsEffect(nullptr);
        // setFixedHeight pins the minimum and the maximum. Both have to be released, or the card
        // would keep its last height when its rows change.
        m_list->setMinimumHeight(0);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
    };
    // A glide still running is cut short; its steps refer to the effect it made.
    m_listMotion->onStep = nullptr;
    m_listMotion->onFinished = nullptr;
    // Back to the start without playing; the setOn at the end then runs the whole way.
    m_listMotion->jumpTo(false);
    settle();
    // With no motion to see, the card goes straight to rest, at full opacity and its natural
    // height.
    if (!HubTransition::animationsEnabled() || !m_list->isVisible()) {
        m_listMotion->jumpTo(true);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(m_list);
    fade->setOpacity(0);
    m_list->setGraphicsEffect(fade);
    m_listMotion->onStep = [this, fade, fromHeight](double v) {
        fade->setOpacity(v);
        // The new rows are laid out only once shown: the target is measured as it goes.
        const int to = m_list->sizeHint().height();
        // From 200 to a target of 120, the card is 160 high at v = 0.5.
        m_list->setFixedHeight(int(std::lround(fromHeight + (to - fromHeight) * v)));
    };
    m_listMotion->onFinished = [settle](bool) { settle(); };
    m_listMotion->setOn(true);
}

void InsertsPanelView::toggleSearch()
{
    m_showSearch = !m_showSearch;
    // Closing the search also empties it. The change of text renders the list again, so no hidden
    // query goes on filtering the rows.
    if (!m_showSearch)
        m_search->lineEdit()->clear();
    renderChrome();
}

void InsertsPanelView::focusTriggerSoon()
{
    // Once the composer is on screen.
    QTimer::singleShot(0, m_trigger, [trigger = m_trigger] { trigger->setFocus(Qt::OtherFocusReason); });
}

void InsertsPanelView::beginAdding()
{
    // Without an id, commit adds a new insert. This also drops an edit that was still open.
    m_editingID.reset();
    m_trigger->clear();
    m_expansion->clear();
    m_banner.reset();
    m_composing = true;
    renderChrome();
    focusTriggerSoon();
}

void InsertsPanelView::beginEditing(const TextInsert& insert)
{
    // The id makes commit update this insert. The fields get copies of its texts, and the store
    // stays untouched until then.
    m_editingID = insert.id;
    m_trigger->setText(insert.trigger);
    m_expansion->setPlainText(insert.expansion);
    m_banner.reset();
    m_composing = true;
    renderChrome();
    focusTriggerSoon();
}

void InsertsPanelView::cancelComposing()
{
    // The flags go first: clearing the trigger can already run renderChrome through textChanged,
    // and that should see the closed state. The banner is left to the caller.
    m_composing = false;
    m_editingID.reset();
    m_trigger->clear();
    m_expansion->clear();
    renderChrome();
}

// Passes both texts to the store as typed, without trimming or checking them here.
void InsertsPanelView::commit()
{
    m_banner.reset();
    const QString trigger = m_trigger->text();
    const QString expansion = m_expansion->toPlainText();
    const InsertsResult result = m_editingID ? m_services.inserts->update(*m_editingID, trigger, expansion, scope(m_tab))
                                             : m_services.inserts->add(trigger, expansion, scope(m_tab));
    // A value in the result is the refusal, an empty one means saved. On a refusal the composer,
    // its texts and the edited id stay, so the user can correct the draft and commit again.
    if (result) {
        setBanner(result->description());
        return;
    }
    cancelComposing();
    // Announced only after a successful save; a refused one returned above.
    m_session.bindingsSession().announceChange();
}

void InsertsPanelView::deleteInsert(const QUuid& id)
{
    // Removes without asking first. `id` may refer to the copy held by the clicked row's callback,
    // which lives on while the list is rebuilt because rows are deleted later.
    m_services.inserts->remove(id);
    m_session.bindingsSession().announceChange();
}

// ---- InsertRow ----

InsertRow::InsertRow(const TextInsert& insert, std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
    : HubHoverRow(parent)
{
    setObjectName(QStringLiteral("insert-row"));
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* trigger = new QLabel(insert.trigger);
    // Shows a trigger such as "<b>" as typed and not as markup.
    trigger->setTextFormat(Qt::PlainText);
    trigger->setObjectName(QStringLiteral("insert-trigger"));
    styleHubLabel(trigger, 12, QFont::Medium, HubDesignTokens::ink(), HubFontDesign::monospaced);
    trigger->setContentsMargins(7, 2, 7, 2);
    trigger->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }").arg(HubDesignTokens::navSurface().name()));
    // Aligned left so that the chip is only as wide as its trigger.
    text->addWidget(trigger, 0, Qt::AlignLeft);
    text->addWidget(new ClampedLabel(expansionLine(insert.expansion), 2));
    row->addLayout(text, 1);
    row->addSpacing(8);

    auto* edit = new HubIconButton(QStringLiteral("pencil"), 13, HubDesignTokens::ink2(), QSize(22, 22));
    nameControl(edit, QStringLiteral("insert-edit"), QStringLiteral("Edit"));
    edit->setToolTip(QStringLiteral("Edit"));
    // The row is the receiver, so the callback is dropped together with the row.
    connect(edit, &QAbstractButton::clicked, this, std::move(onEdit));
    auto* remove = new HubIconButton(QStringLiteral("trash"), 13, HubDesignTokens::rose(), QSize(22, 22));
    nameControl(remove, QStringLiteral("insert-delete"), QStringLiteral("Delete"));
    remove->setToolTip(QStringLiteral("Delete"));
    connect(remove, &QAbstractButton::clicked, this, std::move(onDelete));
    // makeActions keeps the strip hidden until the pointer is over the row, but its room stays
    // reserved.
    row->addWidget(makeActions({edit, remove}), 0, Qt::AlignVCenter);
}

QString InsertRow::expansionLine(const QString& expansion)
{
    QString line = expansion;
    // Replaced one for one, so the length stays the same and an empty line between two paragraphs
    // shows as two spaces.
    line.replace(QChar(u'\n'), QChar(u' '));
    return line;
}
