#include "keyboard/suggestionchipview.h"

#include "keyboard/accessibletext.h"
#include "keyboard/hoveranimator.h"

#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

const QChar unitSeparator(0x1F);

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

SuggestionChipView::SuggestionChipView(KeyboardSession& session, PredictionRowView& row,
                                       std::optional<SuggestionChipItem> item, int index, QWidget* parent)
    : QWidget(parent), m_session(session), m_row(row), m_index(index), m_hover(new HoverAnimator(this))
{
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::NoFocus);
    if (!item) {
        m_text = QStringLiteral("\u2014");
        setObjectName(QStringLiteral("suggest-placeholder"));
        return;
    }
    assign(std::move(*item), index);
}

bool SuggestionChipView::assign(SuggestionChipItem item, int index)
{
    // A row is assigned after every key; a chip keeping its item and text keeps its look.
    const QString text = item.kind == SuggestionChipItem::Kind::correction ? item.correction.correction
                         : item.kind == SuggestionChipItem::Kind::insert   ? item.insert.trigger
                                                                           : m_session.formattedSuggestion(item.word);
    if (m_item && *m_item == item && m_index == index && m_text == text) {
        // Scan steps light and unlight chips without changing their items.
        if (isScanHighlighted() != m_paintedScanHighlight)
            update();
        return false;
    }
    const bool resized = text != m_text;
    m_item = std::move(item);
    m_index = index;
    m_text = text;
    setAttribute(Qt::WA_Hover);
    QString tip;
    switch (m_item->kind) {
    case SuggestionChipItem::Kind::correction:
        m_dwellIdentifier = QStringLiteral("correction-") + m_item->correction.original + unitSeparator
                            + m_item->correction.correction;
        tip = tr("Correct \u201C%1\u201D to \u201C%2\u201D").arg(m_item->correction.original, m_item->correction.correction);
        break;
    case SuggestionChipItem::Kind::insert:
        // The row item's own key: the UUID in upper case, as the inserts file spells it.
        m_dwellIdentifier = SuggestionRowItem::insert(m_item->insert).id();
        tip = tr("Insert: %1").arg(m_item->insert.expansion);
        break;
    case SuggestionChipItem::Kind::word:
        m_dwellIdentifier = QStringLiteral("suggest-") + m_text;
        break;
    }
    accessibletext::setToolTip(*this, tip);
    setObjectName(m_dwellIdentifier);
    setProperty("dwellRole", QStringLiteral("key"));
    accessibletext::setName(*this, m_text);
    // A chip that comes back under a resting pointer is hovered at once.
    m_shownHovered = isHovered();
    m_hover->setHovering(m_shownHovered, true);
    // The row places its chips itself (its strip has no layout to tell).
    update();
    return resized;
}

QString SuggestionChipView::hoverKey() const
{
    if (m_item && m_item->kind == SuggestionChipItem::Kind::word)
        return m_text;
    return m_dwellIdentifier;
}

bool SuggestionChipView::isHovered() const
{
    return m_item && m_row.hoveredSuggestion() == hoverKey();
}

bool SuggestionChipView::isScanHighlighted() const
{
    return m_item && m_session.preferences().scanModeEnabled() && m_session.isSuggestionScanHighlighted(m_index);
}

QString SuggestionChipView::blockMenuTitle() const
{
    return tr("Don't suggest \u201C%1\u201D").arg(m_text);
}

void SuggestionChipView::activate()
{
    // Accepting announces a new row, which deletes this chip while the session still works:
    // the session gets copies, and nothing of the chip is touched afterwards.
    if (const std::function<void()> action = activation())
        action();
}

std::function<void()> SuggestionChipView::activation() const
{
    if (!m_item)
        return {};
    KeyboardSession& session = m_session;
    switch (m_item->kind) {
    case SuggestionChipItem::Kind::correction:
        return [&session, word = m_item->correction.correction] { session.acceptWord(QString(word), true); };
    case SuggestionChipItem::Kind::insert:
        return [&session, insert = m_item->insert] { session.acceptInsert(TextInsert(insert)); };
    case SuggestionChipItem::Kind::word:
        return [&session, word = m_text] { session.acceptWord(QString(word), false); };
    }
    return {};
}

void SuggestionChipView::blockFromMenu()
{
    // Shows and accepts the formatted word, but blocks the word as the engine predicted it.
    if (m_item && m_item->kind == SuggestionChipItem::Kind::word)
        m_session.blockSuggestion(QString(m_item->word));
}

void SuggestionChipView::setChromeScale(double scale)
{
    if (scale == m_chromeScale)
        return;
    m_chromeScale = scale;
    updateGeometry();
    update();
}

QSize SuggestionChipView::sizeHint() const
{
    const QFontMetricsF& metrics = m_row.chipMetrics();
    const double cs = m_chromeScale;
    // The row lays its chips out after every key; a chip's text is measured once per text and font.
    const QTextLayout& layout = textLayout();
    const double width = layout.lineCount() > 0 ? layout.lineAt(0).horizontalAdvance() : 0.0;
    return QSizeF(width + 2 * 12.1 * cs, metrics.height() + 2 * 5.5 * cs)
        .toSize()
        .grownBy(QMargins(1, 0, 1, 0));
}

const QTextLayout& SuggestionChipView::textLayout() const
{
    // Drawn from the shaped text rather than by QPainter::drawText, so it is not shaped again
    // on every paint.
    const QFont font(m_row.chipFont(), this);
    if (!m_layout || m_layout->text() != m_text || m_layout->font() != font
        || m_layout->textOption().textDirection() != layoutDirection())
        m_layout = m_row.shapedText(m_text, font, layoutDirection());
    return *m_layout;
}

QColor SuggestionChipView::fillColour() const
{
    const auto& prefs = m_session.preferences();
    if (!m_item)
        return withOpacity(DesignTokens::keyFill(), 0.6);
    // The hover fill takes the place of the key fill (the panel shows through it), as on keys.
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const QColor from = palette.keyFill;
    const QColor to = withOpacity(palette.keyPressedFill, 0.55);
    const double t = m_hover->progress();
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                            static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

void SuggestionChipView::syncHover()
{
    const bool hovered = isHovered();
    if (hovered == m_shownHovered)
        return;
    m_shownHovered = hovered;
    m_hover->setHovering(hovered, m_session.displayOptions().reduceMotion);
}

void SuggestionChipView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void SuggestionChipView::enterEvent(QEnterEvent* event)
{
    if (m_item)
        m_row.chipEntered(hoverKey());
    QWidget::enterEvent(event);
}

void SuggestionChipView::leaveEvent(QEvent* event)
{
    if (m_item)
        m_row.chipLeft(hoverKey());
    QWidget::leaveEvent(event);
}

void SuggestionChipView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_item || m_item->kind != SuggestionChipItem::Kind::word)
        return;
    // The menu is not the chip's child and the block runs after it closed: blocking rebuilds
    // the row, which deletes this chip (so may a new row arriving while the menu is open).
    KeyboardSession& session = m_session;
    const QString word = m_item->word;
    QMenu menu;
    const QAction* block = menu.addAction(blockMenuTitle());
    if (menu.exec(event->globalPos()) == block)
        session.blockSuggestion(word);
}

void SuggestionChipView::paintEvent(QPaintEvent*)
{
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const double cs = m_chromeScale;
    const double radius = 9.9 * cs;
    const bool hovered = m_hover->progress() > 0.0;
    const double t = m_hover->progress();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (hovered) {
        p.translate(box.center());
        p.scale(1 + 0.01 * t, 1 + 0.01 * t);
        p.translate(-box.center());
    }
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    QColor textColour = palette.ink;
    QFont font = m_row.chipFont();
    if (!m_item) {
        // The placeholder keeps the default theme's fixed colours whatever the theme.
        p.fillPath(shape, fillColour());
        textColour = withOpacity(DesignTokens::ink(), 0.45);
    } else {
        p.fillPath(shape, fillColour());
        const bool isWord = m_item->kind == SuggestionChipItem::Kind::word;
        if (m_item->kind == SuggestionChipItem::Kind::insert)
            textColour = palette.accent;
        if (hovered) {
            p.setPen(QPen(isWord ? withOpacity(palette.ink, 0.24 * t) : withOpacity(palette.accent, 0.4 * t), 1.4));
            p.drawPath(shape);
        }
    }
    p.setFont(font);
    p.setPen(textColour);
    const QRectF textBox = box.adjusted(12.1 * cs - 1, 0, -(12.1 * cs - 1), 0);
    const QTextLayout& layout = textLayout();
    if (layout.lineCount() > 0) {
        // Centred in the box as QPainter::drawText centres a single line.
        const QTextLine line = layout.lineAt(0);
        const double height = line.y() + line.ascent() + line.descent();
        line.draw(&p, QPointF(textBox.x() + (textBox.width() - line.horizontalAdvance()) / 2,
                              textBox.y() + (textBox.height() - height) / 2));
    }
    if (m_item && m_item->kind != SuggestionChipItem::Kind::word) {
        // Corrections and inserts are underlined in the accent colour whatever their text colour.
        const QFontMetricsF metrics(font);
        const double w = layout.lineCount() > 0 ? layout.lineAt(0).horizontalAdvance() : 0.0;
        const double y = textBox.center().y() + metrics.ascent() / 2 - metrics.descent() / 2 + metrics.underlinePos();
        p.setPen(QPen(palette.accent, std::max(1.0, metrics.lineWidth())));
        p.drawLine(QPointF(textBox.center().x() - w / 2, y), QPointF(textBox.center().x() + w / 2, y));
    }
    m_paintedScanHighlight = isScanHighlighted();
    if (m_paintedScanHighlight) {
        p.setPen(QPen(palette.focusAccent, m_session.displayOptions().increaseContrast ? 4.5 : 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}
