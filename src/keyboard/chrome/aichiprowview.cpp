/*
 * Builds the keyboard's row of action chips and keeps it in step with the session. The session's
 * changed() signal leads to refresh(), which restates the chips' faces, help texts and sizes from
 * current session values. A click or dwell on a text chip goes through isInteractive(), which
 * either lets a rewrite start or turns the tap into a hint. Hover and hint state feed shownHint(),
 * and updateBubble() turns its answer into a bubble owned by this row but parented to the window.
 * Because of that parenting, the row has to move, hide and delete the bubble itself. The ids in
 * the anonymous namespace serve as hash keys, visible titles and parts of dwell identifiers at
 * once.
 */
#include "keyboard/chrome/aichiprowview.h"

#include "keyboard/chrome/chiphintbubble.h"
#include "keyboard/chrome/chipbutton.h"
#include "keyboard/chrome/chromegeometry.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/chromesession.h"
#include "keyboard/chrome/dictationchip.h"
#include "keyboard/accessibletext.h"
#include "keyboard/dictationwording.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// These ids have to stand above textChips, which copies reply: globals in one source file are
// initialised from top to bottom.
const QString reply = QStringLiteral("reply");
const QString tone = QStringLiteral("tone");
const QString emoji = QStringLiteral("emoji");
const QString panels = QStringLiteral("panels");
const QStringList textChips{reply, QStringLiteral("rewrite"), QStringLiteral("shorten"), QStringLiteral("fix")};
const QString toneHelp = QStringLiteral("Select text in the field, then pick a tone.");

// The chip id doubles as the raw value of the rewrite kind. An id that matches no raw value runs
// as a plain rewrite without any error, so a renamed chip would quietly change what it does.
RewriteKind textChipKind(const QString& id)
{
    return fromRaw<RewriteKind>(id).value_or(RewriteKind::rewrite);
}

QString toneTitle(AITonePreference t)
{
    switch (t) {
    case AITonePreference::neutral: return QStringLiteral("Neutral");
    case AITonePreference::friendly: return QStringLiteral("Friendly");
    case AITonePreference::concise: return QStringLiteral("Concise");
    case AITonePreference::professional: return QStringLiteral("Professional");
    }
    // Reached only by a value outside the four cases above. Leaving out a default label lets the
    // compiler warn when a new tone is added.
    return {};
}

// Picking a tone starts a rewrite of the kind given here. Neutral has no tone kind of its own and
// shares the plain rewrite.
RewriteKind toneRewrite(AITonePreference t)
{
    switch (t) {
    case AITonePreference::neutral: return RewriteKind::rewrite;
    case AITonePreference::friendly: return RewriteKind::toneWarm;
    case AITonePreference::concise: return RewriteKind::toneDirect;
    case AITonePreference::professional: return RewriteKind::toneFormal;
    }
    return RewriteKind::rewrite;
}

} // namespace

AIChipRowView::AIChipRowView(ChromeSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_hintClear(platform::service<Clock>().createTimer())
{
    setObjectName(QStringLiteral("ai-chip-row"));
    m_hintClear->setSingleShot(true);
    // Does what clearHint() does, minus stopping the timer, which has already run out. If Reply is
    // hovered at that moment, updateBubble() replaces the hint with the Reply preview instead of
    // hiding the bubble.
    connect(m_hintClear.get(), &Timer::timeout, this, [this] {
        m_hintMessage.reset();
        m_hintChipID.reset();
        updateBubble();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent because setWidget() below makes it a child of the scroll area. Its
    // layout is installed before that call, as QScrollArea requires.
    m_strip = new QWidget;
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(m_strip);
    // A strip wider than its room ends cut off beside Dictate. A trackpad scrolls it sideways;
    // a mouse wheel's turn scrolls it sideways too, so every chip can be brought into view.
    m_scroll->viewport()->installEventFilter(this);
    row->addWidget(m_scroll, 1);

    // Registers a chip under its id, appends it to the strip and wires its hover. What a click or
    // dwell does is connected by the code that calls this, since it differs from chip to chip.
    auto addChip = [this](const QString& id, ChipButton::Style style) {
        auto* chip = new ChipButton(style, m_strip);
        m_chips.insert(id, chip);
        m_stripLayout->addWidget(chip);
        connect(chip, &ChipButton::hoverEntered, this, [this, id] { chipEntered(id); });
        connect(chip, &ChipButton::hoverLeft, this, [this, id] { chipLeft(id); });
        return chip;
    };
    for (const QString& id : textChips) {
        ChipButton* chip = addChip(id, ChipButton::Style::text);
        // The dwell identifier is the prefix plus the id, so the reply chip becomes "ai-reply".
        markDwellTarget(chip, QStringLiteral("ai-") + id, "panel", 9);
        chip->setAccessibleName(id);
        connect(chip, &QAbstractButton::clicked, this, [this, id] { tapTextChip(id); });
        // Clicks and dwells share tapTextChip(), so a dwell on a chip that cannot act also ends in
        // a hint and not in a rewrite.
        connect(chip, &ChipButton::dwellFired, this, [this, id] { tapTextChip(id); });
    }
    ChipButton* toneChip = addChip(tone, ChipButton::Style::tone);
    toneChip->setObjectName(QStringLiteral("tone-chip"));
    toneChip->setAccessibleName(tone);
    toneChip->setToolTip(toneHelp);
    connect(toneChip, &QAbstractButton::clicked, this, &AIChipRowView::tapTone);

    ChipButton* emojiChip = addChip(emoji, ChipButton::Style::toolbar);
    markDwellTarget(emojiChip, QStringLiteral("ai-emoji"), "panel", 9);
    emojiChip->setAccessibleName(emoji);
    emojiChip->setToolTip(QStringLiteral("Open emoji picker in a separate window"));
    auto toggleEmoji = [this] { m_session.post(ChromeNotification::toggleEmojiPicker); };
    connect(emojiChip, &QAbstractButton::clicked, this, toggleEmoji);
    // The dwell fires even while busy: only the button is disabled.
    connect(emojiChip, &ChipButton::dwellFired, this, toggleEmoji);

    ChipButton* panelsChip = addChip(panels, ChipButton::Style::toolbar);
    markDwellTarget(panelsChip, QStringLiteral("ai-panels"), "panel", 9);
    panelsChip->setAccessibleName(panels);
    panelsChip->setToolTip(QStringLiteral("Show your panels"));
    auto togglePanels = [this] { m_session.toggleFloatingPanels(); };
    connect(panelsChip, &QAbstractButton::clicked, this, togglePanels);
    connect(panelsChip, &ChipButton::dwellFired, this, togglePanels);
    // Takes up the spare width so the chips stay packed to the left when the strip is narrower
    // than its viewport. It is a layout item without a widget, which stripChipIDs() has to skip.
    m_stripLayout->addStretch(1);

    m_dictation = new DictationChip(this);
    markDwellTarget(m_dictation, QStringLiteral("ai-dictate"), "panel", 999);
    connect(m_dictation, &QAbstractButton::clicked, this, [this] { m_session.dictationToggle(); });
    connect(m_dictation, &DictationChip::dwellFired, this, [this] { m_session.dictationToggle(); });
    row->addWidget(m_dictation, 0, Qt::AlignVCenter);

    connect(&m_session, &ChromeSession::changed, this, &AIChipRowView::refresh);
    // Has to come last: refresh() looks chips up with m_chips[id], which would insert a null
    // pointer for a chip not yet added, and it also uses m_dictation.
    refresh();
}

AIChipRowView::~AIChipRowView()
{
    // The bubble is a child of the window, so it would outlive the row if it were not deleted
    // here. If the window has already destroyed it, the QPointer is null and the delete does
    // nothing.
    delete m_bubble;
}

void AIChipRowView::setScales(double panelScale, double chromeScale)
{
    if (m_panelScale == panelScale && m_chromeScale == chromeScale)
        return;
    m_panelScale = panelScale;
    m_chromeScale = chromeScale;
    refresh();
}

ChipButton* AIChipRowView::chip(const QString& id) const
{
    // An unknown id gives a null pointer and, unlike operator[], adds no entry to the hash.
    return m_chips.value(id);
}

QStringList AIChipRowView::stripChipIDs() const
{
    // Walks the layout rather than the hash, because a QHash has no useful order. isHidden() is
    // true only for a chip that was itself hidden, so the list is right even before the window is
    // shown.
    QStringList ids;
    for (int i = 0; i < m_stripLayout->count(); ++i)
        if (auto* chip = qobject_cast<ChipButton*>(m_stripLayout->itemAt(i)->widget()); chip && !chip->isHidden())
            ids.append(m_chips.key(chip));
    return ids;
}

bool AIChipRowView::busy() const
{
    return m_session.rewriteBusy() || m_session.elevenLabsDictationRecording() || m_session.dictationTranscribing();
}

bool AIChipRowView::replyReady() const
{
    // Text that is on the clipboard but stale does not count. replyHintText() tells these two
    // failures apart for the user.
    return m_session.clipboardHasText() && !m_session.clipboardIsStale();
}

QString AIChipRowView::replyHintText(bool ready) const
{
    // An empty clipboard is tested first and overrides the ready argument, so the message about an
    // old copy appears only when there is text to be old.
    if (!m_session.clipboardHasText())
        return QStringLiteral("Copy a message, then tap Reply to draft a response at the cursor.");
    if (!ready)
        return QStringLiteral("Reply is off — this copy is old. Copy the message again to reply to it.");
    return QStringLiteral("Reply to: ") + m_session.clipboardPreview();
}

QString AIChipRowView::helpText(const QString& id) const
{
    if (id == reply)
        return replyHintText(replyReady());
    if (id == tone)
        return toneHelp;
    // Needs a non-empty id, since the first letter is changed in place: "shorten" gives "Select
    // text in the field, then tap Shorten."
    QString title = id;
    title[0] = title[0].toUpper();
    return QStringLiteral("Select text in the field, then tap %1.").arg(title);
}

bool AIChipRowView::isInteractive(const QString& id) const
{
    // Without the rewrite service no chip can act; each then explains itself like any chip
    // that cannot act yet.
    if (busy() || !m_session.canRunRewrite())
        return false;
    // Reply works on the clipboard and ignores the selection; the other text chips and the tone
    // chip need the last context to have had selected text.
    return id == reply ? replyReady() : m_session.lastContextHadSelection();
}

void AIChipRowView::tapTextChip(const QString& id)
{
    if (!isInteractive(id))
        return showHint(helpText(id), id);
    // Removes an older explanation before the rewrite starts, so that it does not hang on beside a
    // chip that has now acted.
    clearHint();
    m_session.runRewrite(textChipKind(id));
}

void AIChipRowView::tapTone()
{
    if (!isInteractive(tone))
        return showHint(toneHelp, tone);
    clearHint();
    presentToneMenu();
}

void AIChipRowView::chipEntered(const QString& id)
{
    // The tone chip's hover is kept apart from m_hoveredChipID, so entering it neither ends
    // another chip's hover nor changes the bubble.
    if (id == tone) {
        m_hoveredToneChip = true;
        m_chips[tone]->setHovered(true);
        return;
    }
    // The enter of the next chip can arrive before the leave of the last one. Putting out the
    // previous chip here keeps two chips of this group from being lit together.
    if (m_hoveredChipID && *m_hoveredChipID != id)
        if (ChipButton* previous = m_chips.value(*m_hoveredChipID))
            previous->setHovered(false);
    m_hoveredChipID = id;
    m_chips[id]->setHovered(true);
    updateBubble();
}

void AIChipRowView::chipLeft(const QString& id)
{
    if (id == tone) {
        m_hoveredToneChip = false;
        m_chips[tone]->setHovered(false);
        if (m_hintChipID == tone)
            clearHint();
        return;
    }
    // A leave that arrives after the next chip's enter must not clear that chip's hover.
    if (m_hoveredChipID != id)
        return;
    m_hoveredChipID.reset();
    m_chips[id]->setHovered(false);
    // A tapped text chip's hint goes away with the pointer and does not wait for its timer. A hint
    // that belongs to another chip stays.
    if (textChips.contains(id) && m_hintChipID == id)
        clearHint();
    // Still needed when no hint was cleared: leaving Reply has to take down the preview that mere
    // hovering brought up.
    updateBubble();
}

void AIChipRowView::showHint(const QString& message, const QString& chipID)
{
    m_hintClear->stop();
    m_hintMessage = message;
    m_hintChipID = chipID;
    // A new hint restarts the five seconds; stopping the timer guarantees an old one never
    // clears a newer hint.
    m_hintClear->start(hintDuration);
    updateBubble();
}

void AIChipRowView::clearHint()
{
    m_hintClear->stop();
    m_hintMessage.reset();
    m_hintChipID.reset();
    updateBubble();
}

// Works out the bubble from state alone and changes nothing. A tapped hint wins over the Reply
// preview: with a hint set for "fix" while Reply is hovered, the result is "fix" and its message.
// An empty optional never equals an id, so with neither a hint nor a hovered Reply both strings
// stay empty and the result is none.
std::optional<AIChipRowView::ShownHint> AIChipRowView::shownHint() const
{
    QString chipID;
    if (m_hintChipID)
        chipID = *m_hintChipID;
    else if (m_hoveredChipID == reply)
        chipID = reply;
    QString message;
    if (m_hintMessage)
        message = *m_hintMessage;
    else if (m_hoveredChipID == reply)
        message = replyHintText(replyReady());
    ChipButton* chip = m_chips.value(chipID);
    if (chipID.isEmpty() || !chip || chip->isHidden() || message.isEmpty())
        return std::nullopt;
    // mapTo() takes in the strip's scroll offset, so the bounds are where the chip now appears in
    // the row. The frame below gets height 0 because only left, top and width are decided here.
    const QRectF bounds(chip->mapTo(this, QPoint(0, 0)), chip->size());
    const auto place = ChromeGeometry::hintBubble(width(), bounds, m_panelScale);
    return ShownHint{chipID, message, QRect(int(place.x), int(place.top), int(place.width), 0)};
}

// Brings the bubble in line with shownHint(). It can be called at any time and as often as needed;
// every change of hint, hover, size, position or session state ends here.
void AIChipRowView::updateBubble()
{
    const auto hint = shownHint();
    if (!hint || !isVisible()) {
        if (m_bubble)
            m_bubble->hide();
        return;
    }
    // The bubble hangs below the row, so it lives in the window rather than in the row.
    QWidget* host = window();
    // A row moved into another window needs a bubble in that window, so one with the wrong parent
    // is replaced. Deleting a null pointer on first use is harmless.
    if (!m_bubble || m_bubble->parentWidget() != host) {
        delete m_bubble;
        m_bubble = new ChipHintBubble(host);
    }
    const UserPreferences& prefs = m_session.preferences();
    const auto m = ChromeGeometry::chips(m_panelScale, m_chromeScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    m_bubble->setContent(hint->message, hint->frame.width(), m.fontSize * 1.32, m_panelScale,
                         DesignTokens::palette(prefs.themePreset(), prefs), prefs.keyboardTypeface());
    const QPoint topLeft = mapTo(host, hint->frame.topLeft());
    // The bubble has margins around its content. Moving it up and left by them puts the content,
    // not the outer edge, on the computed frame: a target of (40, 30) with margins of 6 moves the
    // widget to (34, 24).
    const QMargins margin = m_bubble->contentsMargins();
    m_bubble->move(topLeft - QPoint(margin.left(), margin.top()));
    m_bubble->show();
    // Siblings in the window stack in order of creation, so without this a widget added later
    // could cover the bubble.
    m_bubble->raise();
}

QList<MenuEntry> AIChipRowView::toneMenuEntries() const
{
    // The actions capture the session pointer and the tone by value, not the row, so a chosen
    // entry depends only on the session still being alive.
    ChromeSession* session = &m_session;
    const AITonePreference current = m_session.preferences().aiTonePreference();
    QList<MenuEntry> entries;
    for (AITonePreference t : allCases<AITonePreference>()) {
        entries.append(MenuEntry::choice(toneTitle(t), t == current, [session, t] {
            // The tone is kept even when the rewrite it starts is refused.
            session->preferences().setAiTonePreference(t);
            session->preferences().persist();
            session->runRewrite(toneRewrite(t));
        }));
    }
    return entries;
}

void AIChipRowView::presentToneMenu()
{
    QMenu* menu = KeyboardOptionsMenu::buildMenu(toneMenuEntries(), this);
    // popup() returns at once, so no code here can delete the menu afterwards. Without this flag a
    // closed menu would stay in memory at each opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void AIChipRowView::refresh()
{
    const UserPreferences& prefs = m_session.preferences();
    const auto theme = DesignTokens::palette(prefs.themePreset(), prefs);
    const auto m = ChromeGeometry::chips(m_panelScale, m_chromeScale, prefs.themeFontScale(), prefs.luxuryThemeEnabled());
    const bool isBusy = busy();
    // Narrower than isBusy: a dictation that is still recording stops the chips from acting, but
    // does not dim the strip as a whole or block its mouse input. Tapping a text chip then still
    // brings up its hint.
    const bool stripBusy = m_session.rewriteBusy() || m_session.dictationTranscribing();
    const double stripOpacity = stripBusy ? 0.55 : 1.0;

    // Refreshed after every key: a layout whose spacing is set again is laid out again, so
    // only a changed spacing is set.
    const int rowSpacing = int(std::round(m.rowSpacing));
    const int spacing = int(std::round(m.spacing));
    // The stored spacing starts empty, which differs from any pair, so the first refresh sets it.
    const bool respaced = m_appliedSpacing != std::pair(rowSpacing, spacing);
    if (respaced) {
        m_appliedSpacing = std::pair(rowSpacing, spacing);
        layout()->setSpacing(rowSpacing);
        m_stripLayout->setSpacing(spacing);
        // The right margin leaves one chip gap after the last chip when the strip is scrolled to
        // its end.
        m_stripLayout->setContentsMargins(0, 0, spacing, 0);
    }
    // Covers the strip's children too, so while it is set mouse clicks and hover reach none of the
    // chips.
    m_strip->setAttribute(Qt::WA_TransparentForMouseEvents, stripBusy);

    ChipButton::Face base;
    base.metrics = m;
    base.theme = theme;
    base.typeface = prefs.keyboardTypeface();
    base.reduceMotion = m_session.reduceMotion();
    base.increaseContrast = m_session.increaseContrast();

    for (const QString& id : textChips) {
        ChipButton::Face face = base;
        face.title = id;
        face.interactive = isInteractive(id);
        // The two factors multiply: a ready chip has 1.0, one that cannot act 0.42, and during a
        // rewrite, when no text chip can act, 0.55 * 0.42 = 0.231.
        face.opacity = stripOpacity * (face.interactive ? 1.0 : 0.42);
        ChipButton* chip = m_chips[id];
        chip->setFace(face);
        const QString help = helpText(id);
        accessibletext::setToolTip(*chip, help);
        // The tip is there at all times, but the description is emptied once the chip can act, so
        // a screen reader hears the explanation only while it applies.
        accessibletext::setDescription(*chip, face.interactive ? QString() : help);
        chip->setProperty("dwellCornerRadius", m.corner);
    }
    {
        ChipButton::Face face = base;
        face.title = QStringLiteral("tone: ") + toneTitle(prefs.aiTonePreference()).toLower();
        face.interactive = isInteractive(tone);
        face.opacity = stripOpacity * (face.interactive ? 1.0 : 0.42);
        m_chips[tone]->setFace(face);
        accessibletext::setDescription(*m_chips[tone], face.interactive ? QString() : toneHelp);
    }
    {
        ChipButton::Face face = base;
        face.title = emoji;
        face.glyph = QStringLiteral("😀");
        // Opening the picker needs neither a selection nor the rewrite service, so isInteractive()
        // is not asked; being busy is the one thing that turns this chip off.
        face.interactive = !isBusy;
        face.active = m_session.showEmojiPicker();
        face.scanHighlighted = m_session.isScanHighlighted(QStringLiteral("ai-emoji"));
        face.opacity = stripOpacity * (isBusy ? 0.42 : 1.0);
        m_chips[emoji]->setFace(face);
        m_chips[emoji]->setEnabled(!isBusy);
        m_chips[emoji]->setProperty("dwellCornerRadius", m.corner);
    }
    {
        ChipButton::Face face = base;
        face.title = panels;
        face.symbol = QStringLiteral("square.grid.2x2");
        face.active = m_session.floatingPanelsOpen();
        face.scanHighlighted = m_session.isScanHighlighted(QStringLiteral("ai-panels"));
        face.opacity = stripOpacity;
        m_chips[panels]->setFace(face);
        m_chips[panels]->setProperty("dwellCornerRadius", m.corner);
        // A hidden chip also drops out of stripChipIDs() and can carry no hint, as both test
        // isHidden().
        m_chips[panels]->setVisible(prefs.showPanelsButton() && !m_session.listedFloatingPanels().isEmpty());
    }

    DictationChip::Look look;
    look.metrics = m;
    look.theme = theme;
    look.typeface = prefs.keyboardTypeface();
    look.reduceMotion = base.reduceMotion;
    look.increaseContrast = base.increaseContrast;
    look.scanHighlighted = m_session.isScanHighlighted(QStringLiteral("ai-dictate"));
    // Dictate sits outside the strip and gets no strip opacity, so a rewrite does not dim it.
    m_dictation->setState(DictationChipState::of(m_session), look);
    accessibletext::setToolTip(*m_dictation, DictationWording::chipToolTip(m_session.dictationUsesPersonalKey()));

    const int stripHeight = m_strip->sizeHint().height();
    // setFixedHeight() sets both the minimum and the maximum, so both are compared. Skipping equal
    // values avoids a new layout pass after every key.
    if (respaced || m_scroll->minimumHeight() != stripHeight || m_scroll->maximumHeight() != stripHeight) {
        m_scroll->setFixedHeight(stripHeight);
        updateGeometry();
    }
    // The clipboard text, the scales or a chip's visibility may have changed, and each affects an
    // open bubble's words or place.
    updateBubble();
}

bool AIChipRowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A device without pixel deltas reports angles instead. One usual wheel notch is 120, and
        // 120 / 4 scrolls 30 pixels.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
        // Only a purely vertical turn is converted. Anything with a sideways part goes on to the
        // scroll area's own handling.
        if (delta.x() == 0 && delta.y() != 0) {
            QScrollBar* bar = m_scroll->horizontalScrollBar();
            // Turning the wheel down gives a negative delta and moves to the right: from 50 with
            // -30 the bar goes to 80. setValue() clamps at both ends.
            bar->setValue(bar->value() - delta.y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AIChipRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The row's width goes into the bubble's placement, so a resize can shift it even if the chip
    // stays put.
    updateBubble();
}

void AIChipRowView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The bubble is positioned in window coordinates and does not travel with the row.
    updateBubble();
}

void AIChipRowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hint set while the row was hidden was held back by the isVisible() test and can appear
    // now, if its time has not run out.
    updateBubble();
}

void AIChipRowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window's child does not vanish with the row. Only the widget is hidden; the hint and its
    // timer carry on.
    if (m_bubble)
        m_bubble->hide();
}
