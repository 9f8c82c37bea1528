/*
 * Chooses which notices are due and draws each as a card with an icon, a title, optional action
 * buttons and an optional dismiss button. The title is wrapped and shrunk to the card's width, and
 * that one calculation feeds the height, the child positions and the painting, so the three agree.
 * Hovering a card that has a detail text opens a bubble below it, which belongs to the top-level
 * window and is laid out again whenever the card's children are placed. Scale changes and resizes
 * both go through placeChildren.
 */
#include "keyboard/panelnoticecard.h"

#include "keyboard/symbolglyphs.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>

#include <cmath>

namespace {

// Scales the colour's existing alpha, so a colour that is already translucent stays in proportion.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// The small round "x" that closes a card.
class DismissButton : public QWidget
{
public:
    // The size is fixed at 16 by 16 whatever the card's scale; titleRect and placeChildren read it
    // from width().
    DismissButton(QColor colour, std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_colour(colour), m_action(std::move(action))
    {
        setObjectName(QStringLiteral("notice-dismiss"));
        setAccessibleName(QObject::tr("Dismiss"));
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves a 13 by 13 disc, so the arms of the cross reach 2.6 from its centre
        // along each axis.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = box.center();
        const double a = box.width() * 0.2;
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Sliding off the button before letting go cancels the dismissal.
        if (rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    QColor m_colour;
    std::function<void()> m_action;
};

} // namespace

// Picks at most one permission notice, by urgency. Missing accessibility comes first, then a stale
// grant, and each returns at once, so the error text is held back until both are settled. The
// microphone notice does not return, so it can appear together with an error.
NoticeSelection selectNotices(const PermissionSnapshot& permissions, bool microphonePrimingDismissed,
                              const QString& lastError)
{
    NoticeSelection selection;
    if (!permissions.accessibilityTrusted) {
        selection.permission = PermissionNotice::accessibility;
        return selection;
    }
    if (permissions.accessibilityGrantStale) {
        selection.permission = PermissionNotice::staleGrant;
        return selection;
    }
    if (permissions.microphone == MicrophoneAccess::undetermined && !microphonePrimingDismissed)
        selection.permission = PermissionNotice::microphone;
    // An error made up only of white space counts as none.
    const QString trimmed = lastError.trimmed();
    if (!trimmed.isEmpty())
        selection.error = trimmed;
    return selection;
}

PanelNoticeCard::PanelNoticeCard(KeyboardSession& session, QString icon, QString title, std::optional<QString> detail,
                                 std::function<void()> onDismiss, QList<Action> actions, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_icon(std::move(icon))
    , m_title(std::move(title))
    , m_detail(std::move(detail))
    , m_onDismiss(std::move(onDismiss))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, without which a title wrapping to a second line would not
    // make the card taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    // Without a dismiss callback no button exists, and titleRect gives its room to the title.
    if (m_onDismiss)
        m_dismiss = new DismissButton(withOpacity(palette.ink, 0.45), m_onDismiss, this);
    if (!actions.isEmpty()) {
        // The scroll area lets the buttons keep their natural width: a row wider than the card is
        // clipped instead of forcing the card wider.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        auto* row = new QWidget;
        row->setAutoFillBackground(false);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        for (const Action& action : actions) {
            auto* button = new QPushButton(action.title, row);
            button->setFocusPolicy(Qt::NoFocus);
            button->setObjectName(QStringLiteral("chrome-") + action.title);
            button->setAccessibleName(action.title);
            // With the card as context, the connection ends when the card is destroyed.
            connect(button, &QPushButton::clicked, this, action.run);
            layout->addWidget(button);
            m_buttons.append(button);
        }
        layout->addStretch();
        // Set once the layout is in place, as QScrollArea requires; the area also takes ownership
        // of the row, which was created without a parent.
        scroll->setWidget(row);
        m_actionRow = scroll;
    }
}

PanelNoticeCard::~PanelNoticeCard()
{
    // The bubble is a child of the top-level window, so it would outlive the card if it were not
    // deleted here.
    delete m_bubble;
}

// A card 400 wide at scale 1 gets a bubble of 360, a card 300 wide one of 300.
double PanelNoticeCard::bubbleWidth(double cardWidth, double panelScale)
{
    return std::min(cardWidth, 360 * panelScale);
}

void PanelNoticeCard::setScales(double scale, double panelScale)
{
    m_scale = scale;
    m_panelScale = panelScale;
    // Tells the layout the size hint is out of date. The children are placed here as well, because
    // no resize event comes when the card's size ends up the same.
    updateGeometry();
    placeChildren();
    update();
}

QFont PanelNoticeCard::titleFont(double shrink) const
{
    const auto& prefs = m_session.preferences();
    return DesignTokens::globalFont(13 * m_scale * prefs.themeFontScale() * shrink, QFont::DemiBold,
                                    prefs.keyboardTypeface());
}

namespace {

constexpr qsizetype maximumDetailLines = 5;

// Every line `text` wraps into at `width`.
QStringList wrappedLines(QString text, const QFont& font, double width)
{
    // A line break in an error message breaks the line, as it does in any drawn text.
    text.replace(u'\n', QChar::LineSeparator);
    // QTextLayout breaks at a line separator but not at a newline character, hence the replacement
    // above.
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the start and length are read, since it decides how much
        // text the line takes.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

PanelNoticeCard::TitleLayout PanelNoticeCard::titleLayout(int width) const
{
    // At most two lines: the title first shrinks (to 0.85 of its size at the least), and what
    // still does not fit ends the second line with an ellipsis.
    const double boxWidth = titleRect(width).width();
    TitleLayout out;
    // Tries the largest size first and stops at the first that fits. If none does, the font and
    // lines of 0.85 carry over to the code below.
    for (const double shrink : {1.0, 0.95, 0.9, 0.85}) {
        out.font = titleFont(shrink);
        out.lines = wrappedLines(m_title, out.font, boxWidth);
        if (out.lines.size() <= 2)
            return out;
    }
    // With four lines at 0.85 the first stays, and lines two to four are joined and cut to the
    // width of one.
    const QString rest = QStringList(out.lines.mid(1)).join(u' ');
    out.lines = {out.lines.constFirst(),
                 QFontMetricsF(out.font).elidedText(rest, Qt::ElideRight, boxWidth)};
    return out;
}

QStringList PanelNoticeCard::shownTitleLines() const
{
    return titleLayout(width()).lines;
}

// Only left, top and width count; the height is 0 because the number of lines depends on this
// width. At scale 1 and font scale 1, a 300 wide card with detail and dismiss button runs from
// 31.6 to 252.3, leaving 220.7 for text.
QRectF PanelNoticeCard::titleRect(int width) const
{
    const double s = m_scale;
    const double f = 13 * s * m_session.preferences().themeFontScale();
    const double left = 10 * s + f * 1.2 + 6 * s;
    double right = width - 10 * s;
    if (m_detail)
        right -= 0.9 * f + 6 * s;
    // The gap of 4 is unscaled, like the button itself.
    if (m_dismiss)
        right -= m_dismiss->width() + 4;
    return QRectF(left, 7 * s, std::max(1.0, right - left), 0);
}

double PanelNoticeCard::headerHeight(int width) const
{
    const TitleLayout title = titleLayout(width);
    // Measured with the font actually chosen, so a shrunk title takes less height; an empty one
    // still counts as one line.
    return std::max<qsizetype>(title.lines.size(), 1) * QFontMetricsF(title.font).lineSpacing();
}

// Adds the same parts that placeChildren stacks: padding, title, gap, buttons and padding. A
// change to one needs the same change in the other, or the buttons no longer fit the card.
int PanelNoticeCard::heightForWidth(int width) const
{
    double h = 7 * m_scale * 2 + headerHeight(width);
    if (m_actionRow)
        h += 6 * m_scale + m_actionRow->widget()->sizeHint().height();
    // Rounded up so that a fraction of a pixel does not clip the last row.
    return static_cast<int>(std::ceil(h));
}

QSize PanelNoticeCard::sizeHint() const
{
    // Before a layout has given the card a width, wrapping at a few pixels would yield an absurd
    // height, so at least 200 is assumed.
    const int w = std::max(width(), 200);
    return QSize(w, heightForWidth(w));
}

void PanelNoticeCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void PanelNoticeCard::placeChildren()
{
    const double s = m_scale;
    if (m_dismiss)
        m_dismiss->move(static_cast<int>(width() - 10 * s - m_dismiss->width()), static_cast<int>(7 * s));
    if (m_actionRow) {
        // Rounded up to keep the buttons clear of the title's last line.
        const int top = static_cast<int>(std::ceil(7 * s + headerHeight(width()) + 6 * s));
        const int rowHeight = m_actionRow->widget()->sizeHint().height();
        // The scroll area does not resize its widget by default, so the row gets its natural size
        // here and the area becomes the window onto it.
        m_actionRow->widget()->resize(std::max(m_actionRow->widget()->sizeHint().width(), 1), rowHeight);
        m_actionRow->setGeometry(static_cast<int>(10 * s), top, static_cast<int>(width() - 20 * s), rowHeight);
    }
    placeBubble();
}

void PanelNoticeCard::setHovering(bool hovering)
{
    // Repeated calls with the same state change nothing, so a bubble is neither rebuilt nor
    // deleted twice.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (m_hovering && m_detail && !m_bubble && window()) {
        const auto& prefs = m_session.preferences();
        const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
        // Parented to the window because a child of the card would be clipped at the card's edges.
        auto* bubble = new QLabel(*m_detail, window());
        bubble->setObjectName(QStringLiteral("notice-detail"));
        // Wrapped by placeBubble, which also cuts the text to five lines.
        bubble->setWordWrap(false);
        // Clicks and hover pass through to the widgets beneath the bubble.
        bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
        bubble->setFont(DesignTokens::globalFont(13 * m_scale * prefs.themeFontScale(), QFont::DemiBold,
                                                 prefs.keyboardTypeface()));
        const double p = m_panelScale;
        bubble->setContentsMargins(static_cast<int>(10 * p), static_cast<int>(7 * p), static_cast<int>(10 * p),
                                   static_cast<int>(7 * p));
        // Style sheets read #AARRGGBB, so HexArgb carries the translucency over. The three colours
        // fill %1 to %3 in one call and the radius fills %4 in the next.
        bubble->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; }")
                                  .arg(palette.ink.name(QColor::HexArgb), palette.keyFill.name(QColor::HexArgb),
                                       withOpacity(palette.ink, 0.16).name(QColor::HexArgb))
                                  .arg(8 * p));
        auto* shadow = new QGraphicsDropShadowEffect(bubble);
        shadow->setColor(QColor(0, 0, 0, 71));
        shadow->setBlurRadius(8 * p);
        shadow->setOffset(0, 2 * p);
        bubble->setGraphicsEffect(shadow);
        m_bubble = bubble;
        // Placed before it is shown, so it does not flash up at the wrong spot. A child added to a
        // window that is already visible stays hidden until show().
        placeBubble();
        bubble->show();
        bubble->raise();
    } else if (!m_hovering && m_bubble) {
        // The guarded pointer reads null afterwards, which lets the next hover build a new bubble.
        delete m_bubble;
    }
    // The info symbol is drawn stronger while hovering.
    update();
}

void PanelNoticeCard::placeBubble()
{
    if (!m_bubble)
        return;
    const int w = static_cast<int>(bubbleWidth(width(), m_panelScale));
    m_bubble->setFixedWidth(w);
    // At most five lines of detail, the fifth ending in an ellipsis when the text goes on.
    const QMargins margins = m_bubble->contentsMargins();
    // The last 2 are the one-pixel borders left and right: 360 with margins of 10 leaves 338. The
    // height below adds the same 2.
    const double textWidth = std::max(1, w - margins.left() - margins.right() - 2);
    // Wraps the full detail, not the label's text, which may already be cut; a card that grows
    // wider can then show more of it.
    QStringList lines = wrappedLines(m_detail.value_or(QString()), m_bubble->font(), textWidth);
    if (lines.size() > maximumDetailLines) {
        // With seven lines, four stay whole and lines five to seven are joined and shortened to
        // one.
        const QString rest = QStringList(lines.mid(maximumDetailLines - 1)).join(u' ');
        lines = lines.mid(0, maximumDetailLines - 1);
        lines.append(QFontMetricsF(m_bubble->font()).elidedText(rest, Qt::ElideRight, textWidth));
    }
    if (auto* label = qobject_cast<QLabel*>(m_bubble.data()))
        label->setText(lines.join(u'\n'));
    const QFontMetrics metrics(m_bubble->font());
    m_bubble->setFixedHeight(static_cast<int>(std::max<qsizetype>(lines.size(), 1)) * metrics.lineSpacing()
                             + margins.top() + margins.bottom() + 2);
    // Child positions are relative to the window, so the point just below the card's left edge is
    // mapped into it.
    const QPoint origin = mapTo(window(), QPoint(0, height() + static_cast<int>(5 * m_panelScale)));
    m_bubble->move(origin);
}

void PanelNoticeCard::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void PanelNoticeCard::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void PanelNoticeCard::paintEvent(QPaintEvent*)
{
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const double s = m_scale;
    const double f = 13 * s * prefs.themeFontScale();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel outline on pixels, which keeps it sharp and
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9 * s, 9 * s);
    p.fillPath(shape, withOpacity(palette.keyFill, 0.94));
    p.setPen(QPen(withOpacity(palette.ink, 0.12), 1));
    p.drawPath(shape);

    // The icon is sized by the unshrunk title font, so it stays the same when a long title is
    // drawn smaller. Its width of 1.2 * f is what titleRect sets aside at the left.
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QRectF iconBox(10 * s, 7 * s, f * 1.2, metrics.lineSpacing());
    SymbolGlyphs::draw(p, m_icon, iconBox, f, withOpacity(palette.ink, 0.8), false);

    const QRectF box = titleRect(width());
    const TitleLayout title = titleLayout(width());
    const QFontMetricsF titleMetrics(title.font);
    p.setFont(title.font);
    p.setPen(palette.ink);
    double natural = 0;
    for (qsizetype i = 0; i < title.lines.size(); ++i) {
        const QRectF line(box.left(), box.top() + i * titleMetrics.lineSpacing(), box.width(), titleMetrics.lineSpacing());
        p.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title.lines[i]);
        // Keeps the widest line drawn, limited to the box, so the info symbol follows the text: at
        // scale 1, a text 100 wide starting at 31.6 puts it at 137.6.
        natural = std::max(natural, std::min(titleMetrics.horizontalAdvance(title.lines[i]), box.width()));
    }

    if (m_detail) {
        const QRectF infoBox(box.left() + natural + 6 * s, 7 * s, 0.9 * f * 1.2, metrics.lineSpacing());
        SymbolGlyphs::draw(p, QStringLiteral("info.circle"), infoBox, 0.9 * f,
                           withOpacity(palette.ink, m_hovering ? 0.8 : 0.45), false);
    }
}
