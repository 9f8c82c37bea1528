/*
 * Supplies the widgets from which the hub's pages are put together: labels, buttons, tabs, a
 * search field, a card of rows, and the header and empty state. The controls hold display state
 * only; a page sets it and listens to their signals, so a tapped tab is not highlighted until the
 * page says so. Hover and, where a motion is set, tab selection run through a HubTransition whose
 * value the paint methods read, which makes a repaint midway show the blend. Most helpers return
 * widgets without a parent, and the layout that takes them in gives them one.
 */
#include "hub/pages/pagewidgets.h"

#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/kit/hubtransition.h"
#include "keyboard/symbolglyphs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

QLabel* hubPageLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour, const QString& objectName)
{
    auto* label = new QLabel(text);
    // Texts can come from the user, so angle brackets are shown as typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    styleHubLabel(label, size, weight, colour);
    // An empty name is skipped, so labels that nobody looks up stay unnamed.
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

void nameControl(QWidget* control, const QString& objectName, const QString& accessibleName)
{
    control->setObjectName(objectName);
    control->setAccessibleName(accessibleName);
}

// ---- HubIconButton ----

HubIconButton::HubIconButton(const QString& symbol, double size, const QColor& colour, QSize frame, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_size(size), m_colour(colour), m_frame(frame)
{
    // The frame is the clickable area; the symbol is drawn inside it at its own size.
    setFixedSize(frame);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key, but a click does not take the focus away from a text field.
    setFocusPolicy(Qt::TabFocus);
}

void HubIconButton::setSymbol(const QString& symbol, const QColor& colour)
{
    m_symbol = symbol;
    m_colour = colour;
    update();
}

void HubIconButton::setBackground(const QColor& fill, double radius)
{
    m_fill = fill;
    m_radius = radius;
    update();
}

void HubIconButton::setRevealed(bool revealed)
{
    // A button that is not revealed just paints nothing. It keeps its place in the layout and
    // still takes clicks.
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    update();
}

void HubIconButton::paintEvent(QPaintEvent*)
{
    if (!m_revealed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means that the button has no background.
    if (m_fill.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(shape, m_fill);
    }
    QColor colour = m_colour;
    // Dims relative to the colour's own opacity: 0.5 becomes 0.2 while the button is disabled.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.4);
    SymbolGlyphs::draw(p, m_symbol, rect(), m_size, colour, false);
}

// ---- HubTextButton ----

HubTextButton::Look HubTextButton::headerLook()
{
    return Look{HubDesignTokens::ink(), Qt::white, 13, QFont::DemiBold, 18, 9, 10};
}

HubTextButton::Look HubTextButton::prominentLook()
{
    return Look{HubDesignTokens::violet(), Qt::white, 12, QFont::DemiBold, 10, 4, 6};
}

HubTextButton::Look HubTextButton::borderlessLook()
{
    // The transparent fill has an alpha of 0, which makes paintEvent skip the background.
    return Look{QColor(Qt::transparent), HubDesignTokens::ink3(), 12, QFont::Normal, 4, 4, 0};
}

HubTextButton::HubTextButton(const QString& text, const Look& look, QWidget* parent) : QAbstractButton(parent), m_look(look)
{
    setText(text);
    setFont(hubFont(look.fontSize, look.weight));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // The layout neither stretches nor squeezes the button, so its size is exactly the hint below.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HubTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The padding counts on both sides: a text 50 wide with a horizontal padding of 10 gives 70.
    return QSize(metrics.horizontalAdvance(text()) + qRound(2 * m_look.horizontalPadding),
                 metrics.height() + qRound(2 * m_look.verticalPadding));
}

void HubTextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_look.fill;
    // Darkens while pressed. A borderless button has no fill, so it looks the same when held down.
    if (isDown() && fill.alpha() > 0)
        fill = fill.darker(115);
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
        p.fillPath(shape, fill);
    }
    p.setFont(font());
    p.setPen(m_look.text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- HubTabButton ----

HubTabButton::HubTabButton(const QString& label, const QColor& accent, bool semiboldAlways, QWidget* parent)
    : QAbstractButton(parent), m_accent(accent), m_semiboldAlways(semiboldAlways)
{
    setText(label);
    setAccessibleName(label);
    // Being selected is not the button's checked state: the owner sets it through setSelected, and
    // a click only reports.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HubTabButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // With a motion set, the text colour and the bar fade over, while the weight of the label
    // changes at once because labelFont reads m_selected.
    if (m_fade)
        m_fade->setOnWhereSeen(selected);
    updateGeometry();
    update();
}

void HubTabButton::setSelectionMotion(std::chrono::milliseconds duration, QEasingCurve::Type curve)
{
    // A second call replaces the first motion. The new one jumps to the present selection, so
    // setting it plays nothing.
    delete m_fade;
    m_fade = new HubTransition(this, duration, curve);
    m_fade->jumpTo(m_selected);
}

QFont HubTabButton::labelFont() const
{
    return hubFont(14, m_selected || m_semiboldAlways ? QFont::DemiBold : QFont::Normal);
}

QSize HubTabButton::sizeHint() const
{
    // Sized for the semibold label, so selecting a tab does not move its neighbours.
    const QFontMetrics metrics(hubFont(14, QFont::DemiBold));
    // The height is made of the label, a gap of 8 and the bar of 2: a label 17 high gives 27.
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 8 + 2);
}

void HubTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(labelFont());
    // Without a motion the value is simply 1 or 0.
    const double selected = m_fade ? m_fade->value() : (m_selected ? 1.0 : 0.0);
    p.setPen(hubBlend(HubDesignTokens::ink3(), HubDesignTokens::ink(), selected));
    const int textHeight = QFontMetrics(p.font()).height();
    p.drawText(QRect(0, 0, width(), textHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (selected > 0) {
        QColor bar = m_accent;
        // The bar appears by opacity, so at 0.5 it has half the accent's alpha.
        bar.setAlphaF(bar.alphaF() * selected);
        p.fillRect(QRectF(0, height() - 2, width(), 2), bar);
    }
}

// ---- HubTabBar ----

HubTabBar::HubTabBar(const QStringList& labels, const QStringList& objectNames, const QColor& accent, bool semiboldAlways,
                     QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(22);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new HubTabButton(labels.at(i), accent, semiboldAlways);
        // value() gives an empty name when there are fewer names than labels, where at() would
        // fail.
        tab->setObjectName(objectNames.value(i));
        // Only reports the index. The highlight moves when the owner answers with setSelected.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tapped(i); });
        row->addWidget(tab, 0, Qt::AlignBottom);
        m_tabs.append(tab);
    }
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignBottom);
    column->addLayout(row);
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    // A plain widget does not fill itself with its palette's window colour unless told to.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, HubDesignTokens::border());
    rule->setPalette(palette);
    column->addWidget(rule);
}

void HubTabBar::setSelectionMotion(std::chrono::milliseconds duration, QEasingCurve::Type curve)
{
    for (HubTabButton* tab : std::as_const(m_tabs))
        tab->setSelectionMotion(duration, curve);
}

void HubTabBar::setSelected(int index)
{
    // Selects at most one tab. An index outside the list, such as -1, leaves none selected.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setSelected(i == index);
}

// ---- HubCaptionRow ----

HubCaptionRow::HubCaptionRow(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new HubSymbolView(symbol, 11, HubDesignTokens::violet(), false, 14);
    m_text = hubPageLabel(text, 11, QFont::Normal, HubDesignTokens::ink3());
    m_text->setWordWrap(true);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void HubCaptionRow::setContent(const QString& symbol, const QString& text)
{
    // The symbol view is swapped only for a different symbol; callers may set the same content
    // again at every render, and then only the text is written.
    if (m_symbol->symbolName() != symbol) {
        auto* replacement = new HubSymbolView(symbol, 11, HubDesignTokens::violet(), false, 14);
        // replaceWidget hands back the old layout item, which is now ours to delete. It does not
        // delete the old widget, so that follows separately.
        delete layout()->replaceWidget(m_symbol, replacement);
        delete m_symbol;
        m_symbol = replacement;
    }
    m_text->setText(text);
}

// ---- HubSearchField ----

QLineEdit* hubPlainLineEdit(const QString& placeholder, double size, const QString& objectName)
{
    auto* edit = new QLineEdit;
    edit->setFrame(false);
    edit->setPlaceholderText(placeholder);
    edit->setFont(hubFont(size));
    edit->setObjectName(objectName);
    // A default; a caller can set a better name afterwards, as the inserts composer does for its
    // trigger.
    edit->setAccessibleName(placeholder);
    // On macOS the system's focus ring would be drawn around a field that is meant to have no
    // frame.
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit->palette();
    // The surface that the field sits on shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, HubDesignTokens::ink());
    palette.setColor(QPalette::PlaceholderText, HubDesignTokens::ink3());
    edit->setPalette(palette);
    return edit;
}

void setTextInPlace(QLineEdit* edit, const QString& text)
{
    // setText moves the cursor to the end and drops the selection and the undo history, even for
    // an equal text. The test spares a user who is typing while the page renders.
    if (edit->text() != text)
        edit->setText(text);
}

HubSearchField::HubSearchField(const QString& placeholder, const QString& objectNamePrefix, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new HubSymbolView(QStringLiteral("magnifyingglass"), 12, HubDesignTokens::ink3(), false, 16));
    // The prefix keeps the names apart between pages: "inserts" gives "inserts-search-field".
    m_edit = hubPlainLineEdit(placeholder, 13, objectNamePrefix + QStringLiteral("-search-field"));
    row->addWidget(m_edit, 1);
    m_clear = new HubIconButton(QStringLiteral("xmark.circle.fill"), 12, HubDesignTokens::ink3(), QSize(18, 18));
    nameControl(m_clear, objectNamePrefix + QStringLiteral("-search-clear"), QStringLiteral("Clear search"));
    // The field starts empty, so there is nothing to clear yet.
    m_clear->setVisible(false);
    row->addWidget(m_clear);
    // Clearing emits textChanged, which hides this button and also reaches a page that filters by
    // the text.
    connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    hubChunky(this, 10, HubDesignTokens::surface(), 2.5, 4);
}

// ---- HubRowsCard ----

namespace {

// The line between two rows of a card, one pixel high and indented on the left only. Its object
// name is what dividerCount looks for, so the two must change together.
class InsetDivider : public QWidget
{
public:
    explicit InsetDivider(double inset) : m_inset(inset)
    {
        setObjectName(QStringLiteral("hub-row-divider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Runs from the inset to the right edge: with a width of 300 and an inset of 18, it is 282
        // long.
        p.fillRect(QRectF(m_inset, 0, width() - m_inset, 1), HubDesignTokens::borderLight());
    }

private:
    double m_inset;
};

} // namespace

QWidget* HubHoverRow::makeActions(const QList<QWidget*>& widgets)
{
    // The strip is remembered for the hover handling and returned unplaced; the row adds it to its
    // own layout. Meant for one call per row, since a second call would replace the remembered
    // strip.
    m_actions = new QWidget;
    auto* strip = new QHBoxLayout(m_actions);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(4);
    for (QWidget* widget : widgets)
        strip->addWidget(widget);
    QSizePolicy keep = m_actions->sizePolicy();
    // The hidden strip keeps its room, so the row's text does not wrap anew each time the pointer
    // enters or leaves.
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    m_actions->hide();
    return m_actions;
}

HubTransition* HubHoverRow::hoverFade()
{
    // Made at the first hover, so a long list carries no transitions for rows the pointer has not
    // touched. Until then paintEvent takes the hover as 0.
    if (!m_fade) {
        m_fade = new HubTransition(this, std::chrono::milliseconds(120), QEasingCurve::InOutQuad);
        m_fade->onStep = [this](double v) { fadeStep(v); };
        m_fade->onFinished = [this](bool on) {
            // At rest the actions draw directly, or not at all.
            if (m_actionsFade) {
                // Taking the effect off also deletes it, so the pointer has to be cleared with it;
                // fadeStep tests that pointer.
                m_actions->setGraphicsEffect(nullptr);
                m_actionsFade = nullptr;
            }
            if (m_actions)
                m_actions->setVisible(on);
        };
    }
    return m_fade;
}

void HubHoverRow::setHovering(bool hovering)
{
    m_hovering = hovering;
    HubTransition* fade = hoverFade();
    // Shown before the fade starts, so that there is something to fade in. On leaving, the strip
    // stays visible until onFinished hides it.
    if (hovering && m_actions)
        m_actions->show();
    fade->setOnWhereSeen(hovering);
    // The effect is made only while a fade is really running. If the pointer comes back midway,
    // the existing effect is kept, and a new one starts at the present value, so the opacity does
    // not jump.
    if (fade->isRunning() && m_actions && !m_actionsFade) {
        m_actionsFade = new QGraphicsOpacityEffect(m_actions);
        m_actionsFade->setOpacity(fade->value());
        m_actions->setGraphicsEffect(m_actionsFade);
    }
}

void HubHoverRow::fadeStep(double value)
{
    if (m_actionsFade)
        m_actionsFade->setOpacity(value);
    // The row's own background follows the same value and has to be painted again too.
    update();
}

void HubHoverRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void HubHoverRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void HubHoverRow::paintEvent(QPaintEvent*)
{
    const double hover = m_fade ? m_fade->value() : 0.0;
    // Rows with m_fill off still fade their actions but get no background.
    if (hover <= 0 || !m_fill)
        return;
    QPainter p(this);
    p.setOpacity(hover);
    p.fillRect(rect(), HubDesignTokens::borderLight());
}

HubRowsCard::HubRowsCard(double dividerInset, double radius, QWidget* parent) : QWidget(parent), m_dividerInset(dividerInset)
{
    m_layout = new QVBoxLayout(this);
    // Keeps the rows inside the 2.5 outline.
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(0);
    hubChunky(this, radius, HubDesignTokens::surface(), 2.5, 4);
}

// Replaces the whole content and takes over the new rows. A row that is in the card now must not
// be passed in again, because it is about to be deleted.
void HubRowsCard::setRows(const QList<QWidget*>& rows)
{
    // The layout item does not own its widget, so each is disposed of separately. The dividers are
    // widgets of this layout and go the same way.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            discardWidget(widget);
        delete item;
    }
    for (QWidget* row : rows)
        addRow(row);
}

void HubRowsCard::addRow(QWidget* row)
{
    // A divider comes before each row but the first: three rows make five items, two of them
    // dividers.
    if (m_layout->count() > 0)
        m_layout->addWidget(new InsetDivider(m_dividerInset));
    m_layout->addWidget(row);
}

int HubRowsCard::dividerCount() const
{
    int count = 0;
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* w = m_layout->itemAt(i)->widget(); w && w->objectName() == u"hub-row-divider")
            ++count;
    return count;
}

// ---- HubComposerFrame ----

HubComposerFrame::HubComposerFrame(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 14, 14, 14);
}

void HubComposerFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = HubDesignTokens::violetSoft();
    fill.setAlphaF(0.5);
    QColor line = HubDesignTokens::violet();
    line.setAlphaF(0.3);
    // Moved in by half a pixel, so the line of width 1 lies on whole pixels and is not half cut
    // off at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(shape, 10, 10);
}

// ---- Header and empty state ----

HubPageHeader hubPageHeader(const QString& title, const QList<QWidget*>& before, const QString& addNewObjectName)
{
    HubPageHeader header;
    header.row = new QWidget;
    auto* row = new QHBoxLayout(header.row);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = hubPageLabel(title, 22, QFont::Bold, HubDesignTokens::ink());
    row->addWidget(titleLabel);
    // Pushes the controls that follow to the right, away from the title.
    row->addStretch(1);
    for (QWidget* widget : before)
        row->addWidget(widget);
    row->addSpacing(4);
    // Returned in the header struct so that the page can connect it; the other controls are the
    // caller's already.
    header.addNew = new HubTextButton(QStringLiteral("Add new"), HubTextButton::headerLook());
    header.addNew->setObjectName(addNewObjectName);
    row->addWidget(header.addNew);
    return header;
}

QWidget* hubEmptyState(const QString& symbol, const QString& title, const QString& hint, const QString& objectName)
{
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 44, 24, 44);
    column->setSpacing(6);
    column->addWidget(new HubSymbolView(symbol, 22, HubDesignTokens::ink3(), false, 30), 0, Qt::AlignHCenter);
    // The parts are named after the box: "inserts-empty" gives "inserts-empty-title" and
    // "inserts-empty-hint".
    auto* titleLabel = hubPageLabel(title, 13, QFont::Medium, HubDesignTokens::ink2(), objectName + QStringLiteral("-title"));
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel);
    auto* hintLabel = hubPageLabel(hint, 11, QFont::Normal, HubDesignTokens::ink3(), objectName + QStringLiteral("-hint"));
    hintLabel->setAlignment(Qt::AlignHCenter);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);
    return box;
}

QIcon hubSymbolIcon(const QString& symbol, const QColor& colour)
{
    QPixmap pixmap(32, 32);
    // The 32 pixels stand for 16 by 16 units at a ratio of 2, which is why the symbol is drawn
    // into a 16 by 16 rectangle.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    SymbolGlyphs::draw(p, symbol, QRectF(0, 0, 16, 16), 12, colour, false);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

HubSpinner::HubSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void HubSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(HubDesignTokens::ink3(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negative start turns
    // the three-quarter arc clockwise as m_angle grows.
    p.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
}

void HubSpinner::timerEvent(QTimerEvent*)
{
    // Twelve steps of 30 degrees make a turn, about 960 ms at one step every 80 ms. The remainder
    // brings 360 back to 0.
    m_angle = (m_angle + 30) % 360;
    update();
}

void HubSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden spinner costs nothing. An id of 0
    // means that no timer runs, and the test keeps a second one from being started.
    if (!m_timer)
        m_timer = startTimer(80);
}

void HubSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void discardWidget(QWidget* widget)
{
    // Taken out of the page now, deleted later: the click that led here may come from inside it.
    widget->hide();
    widget->setParent(nullptr);
    // Without a parent nothing else would free the widget. The deletion waits until control is
    // back in the event loop.
    widget->deleteLater();
}
