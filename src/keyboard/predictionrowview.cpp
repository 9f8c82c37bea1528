/*
 * Turns the session's suggestion offer into a row of chips that scrolls sideways. A change of the
 * suggestions or the key state runs reload(), which composes the items, reuses the chips it has
 * and calls relayout() only if something moved; font, scale and size changes go straight to
 * relayout(). After a reload the row holds either chips or the single placeholder, not both. Font
 * metrics and shaped texts are cached in the row, and the hovered suggestion is kept here as a
 * key, so it is not tied to one chip object.
 */
#include "keyboard/predictionrowview.h"

#include "keyboard/suggestionchipview.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTextOption>
#include <QWheelEvent>

#include <cmath>

QList<SuggestionChipItem> composeSuggestionRow(const SuggestionOffer& offer)
{
    // The row's one rule lives with the prediction layer; this only maps its items to chips.
    QList<SpellCorrectionService::Candidate> corrections;
    corrections.reserve(offer.corrections.size());
    // SuggestionRow::compose() takes the spelling service's candidates, so corrections are
    // converted on the way in and back again below.
    for (const ChipCorrection& c : offer.corrections)
        corrections.append({c.original, c.correction, c.editDistance});
    QList<SuggestionChipItem> items;
    for (const SuggestionRowItem& row : SuggestionRow::compose(corrections, offer.inserts, offer.words)) {
        SuggestionChipItem item;
        // Only the field that matches the kind is filled; the others keep their defaults, so read
        // an item by its kind.
        switch (row.kind()) {
        case SuggestionRowItem::Kind::correction:
            item.kind = SuggestionChipItem::Kind::correction;
            item.correction = {row.candidate().original, row.candidate().correction, row.candidate().editDistance};
            break;
        case SuggestionRowItem::Kind::insert:
            item.kind = SuggestionChipItem::Kind::insert;
            item.insert = row.textInsert();
            break;
        case SuggestionRowItem::Kind::word:
            item.kind = SuggestionChipItem::Kind::word;
            item.word = row.text();
            break;
        }
        items.append(item);
    }
    return items;
}

PredictionRowView::PredictionRowView(KeyboardSession& session, QWidget* parent)
    : QScrollArea(parent), m_session(session), m_strip(new QWidget)
{
    setObjectName(QStringLiteral("suggestion-row"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    // The chips sit on the panel's surface: nothing of the scroll area itself is painted.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                 "{ background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    // The scroll area takes ownership of the strip here. As it is not resizable by the area,
    // relayout() gives it its size.
    setWidget(m_strip);

    connect(&m_session, &KeyboardSession::suggestionsChanged, this, &PredictionRowView::reload);
    // Word chips show the word cased for the latches, so a latch change re-forms them.
    connect(&m_session, &KeyboardSession::keyStateChanged, this, &PredictionRowView::reload);
    auto& prefs = m_session.preferences();
    connect(&prefs, &UserPreferences::themeFontScaleChanged, this, &PredictionRowView::relayout);
    connect(&prefs, &UserPreferences::keyboardTypefaceChanged, this, &PredictionRowView::relayout);
    reload();
}

PredictionRowView::~PredictionRowView() = default;

QFont PredictionRowView::chipFont() const
{
    const auto& prefs = m_session.preferences();
    return DesignTokens::globalFont(15.4 * prefs.themeFontScale() * m_chromeScale, QFont::Medium,
                                    prefs.keyboardTypeface());
}

const QFontMetricsF& PredictionRowView::chipMetrics() const
{
    QFont font = chipFont();
    // Measured again only when the font differs from the cached one. The returned reference is
    // good until a call that finds a changed font, so do not store it.
    if (!m_metrics || m_metrics->first != font) {
        QFontMetricsF metrics(font);
        m_metrics.emplace(std::move(font), std::move(metrics));
    }
    return m_metrics->second;
}

std::shared_ptr<const QTextLayout> PredictionRowView::shapedText(const QString& text, const QFont& font,
                                                                Qt::LayoutDirection direction) const
{
    constexpr qsizetype kept = 128;
    // The cache serves one font and one direction at a time. A change of either, or 128 texts
    // held, empties it whole; layouts already handed out live on through their shared pointers.
    if (m_shaped.font != font || m_shaped.direction != direction || m_shaped.texts.size() >= kept)
        m_shaped = {font, direction, {}};
    // For a new text this inserts an empty pointer. The reference stays valid because nothing else
    // touches the hash before the slot is filled below.
    auto& slot = m_shaped.texts[text];
    if (slot)
        return slot;
    // Shaped as a single unwrapped line, as QPainter::drawText lays out a one-line text, so
    // drawing from it looks the same.
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(direction);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // A width far beyond that of a row keeps the text on this one line.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, std::ceil(QFontMetricsF(font).leading())));
    }
    layout->endLayout();
    slot = std::move(layout);
    return slot;
}

int PredictionRowView::rowHeight() const
{
    // Text height plus 5.5 scaled units above and below and 2 fixed pixels: a height of 20 at
    // scale 1 gives 31 + 2 = 33.
    return qCeil(chipMetrics().height() + 2 * 5.5 * m_chromeScale) + 2;
}

void PredictionRowView::setChromeScale(double scale)
{
    if (m_chromeScale == scale)
        return;
    m_chromeScale = scale;
    relayout();
}

bool PredictionRowView::showsPlaceholder() const
{
    return m_placeholder != nullptr;
}

void PredictionRowView::chipEntered(const QString& hoverKey)
{
    m_hoveredSuggestion = hoverKey;
    // Every chip is told, so the one hovered before drops its highlight as the new one takes it.
    for (auto* chip : std::as_const(m_chips))
        chip->syncHover();
}

void PredictionRowView::chipLeft(const QString& hoverKey)
{
    // When the pointer moves on, another chip may already have set its key; a leave for the old
    // key must not clear it.
    if (m_hoveredSuggestion != hoverKey)
        return;
    m_hoveredSuggestion.clear();
    for (auto* chip : std::as_const(m_chips))
        chip->syncHover();
}

void PredictionRowView::reload()
{
    const QList<SuggestionChipItem> items = composeSuggestionRow(m_session.suggestions());
    // The row is reloaded after every key and every latch change, most often with the same
    // chips: it is laid out again only when a chip came, went or changed its width.
    bool moved = false;
    if (items.isEmpty()) {
        // Worked out before the chips go: the row moves if it had chips or has no placeholder yet.
        // An offer that stays empty causes no layout.
        moved = !m_chips.isEmpty() || !m_placeholder;
        qDeleteAll(m_chips);
        m_chips.clear();
        if (!m_placeholder)
            m_placeholder = new SuggestionChipView(m_session, *this, std::nullopt, 0, m_strip);
    } else {
        // A changed count is noted here, so the chips deleted or added below need not set the flag
        // themselves.
        moved = m_placeholder != nullptr || m_chips.size() != items.size();
        delete m_placeholder;
        m_placeholder = nullptr;
        // The chips of the last row take the new items; only a longer row makes new ones.
        while (m_chips.size() > items.size())
            delete m_chips.takeLast();
        for (int i = 0; i < items.size(); ++i) {
            // assign() has to stand on the left of ||. The other way round, the first moved chip
            // would stop later ones from getting their new items.
            if (i < m_chips.size())
                moved = m_chips[i]->assign(items[i], i) || moved;
            else
                m_chips.append(new SuggestionChipView(m_session, *this, items[i], i, m_strip));
        }
    }
    if (moved)
        relayout();
}

void PredictionRowView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void PredictionRowView::wheelEvent(QWheelEvent* event)
{
    // The row only scrolls sideways, so an ordinary wheel moves it too.
    const QPoint delta = event->angleDelta();
    // A sideways delta wins over a vertical one. Half the angle is scrolled, so a usual wheel
    // notch of 120 moves 60 pixels; setValue() keeps the result within the bar's range.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

void PredictionRowView::relayout()
{
    QList<SuggestionChipView*> views = m_chips;
    if (m_placeholder)
        views = {static_cast<SuggestionChipView*>(m_placeholder)};
    const int gap = qRound(6 * m_chromeScale);
    // A viewport taller than the row centres the chips in its full height.
    const int height = std::max(rowHeight(), viewport()->height());
    int x = 0;
    for (SuggestionChipView* chip : views) {
        // Set before sizeHint() is read, so that the chip is measured at the current scale.
        chip->setChromeScale(m_chromeScale);
        const QSize size = chip->sizeHint();
        chip->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
        // Chips made after the row is on screen start hidden, as Qt does not show late children by
        // itself.
        if (chip->isHidden())
            chip->show();
        x += size.width() + gap;
    }
    // x includes a gap after the last chip, which is taken off again: widths 50 and 60 with gap 6
    // give 122 - 6 = 116. The strip is at least as wide as the viewport.
    const QSize strip(std::max(x - gap, viewport()->width()), height);
    // updateGeometry() makes the parent's layout run again, so it is called only when the size
    // really changed.
    if (strip != m_strip->size()) {
        m_strip->resize(strip);
        updateGeometry();
    }
}
