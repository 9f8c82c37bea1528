/*
 * Turns the session's dictation and rewrite flags into a label, an icon and an enabled state, and
 * paints them as a capsule. DictationChipState::of() only reads the session; its result reaches
 * the chip through setState(), which also resizes the chip to fit the label. Painting uses the
 * stored state and look together with the hover progress. The chip does not act on a tap or a
 * dwell itself: it signals, and its owner responds.
 */
#include "keyboard/chrome/dictationchip.h"

#include "keyboard/chrome/chromeglyphs.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/chrome/chromesession.h"
#include "keyboard/accessibletext.h"
#include "keyboard/hoveranimator.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

DictationChipState DictationChipState::of(const ChromeSession& s)
{
    // An armed session counts as listening even while nothing is being recorded.
    const bool listening = s.elevenLabsDictationRecording() || s.dictationSessionArmed();
    const bool stalled = s.dictationTranscribing() && s.dictationTranscribingStalled();
    DictationChipState state;
    // Stalled is tested first so that the cancel label wins even while listening; the plain
    // transcribing branch would otherwise hide it.
    if (stalled) {
        state = {QStringLiteral("Cancel transcribing"), QStringLiteral("xmark.circle.fill"), listening ? 1.0 : 0.85};
    } else if (s.dictationTranscribing()) {
        state = {QStringLiteral("Transcribing…"), listening ? QStringLiteral("mic.fill") : QStringLiteral("mic"),
                 listening ? 1.0 : 0.85};
    } else if (listening) {
        state = {QStringLiteral("Listening…"), QStringLiteral("mic.fill"), 1.0};
    } else {
        state = {QStringLiteral("Dictate"), QStringLiteral("mic"), 0.85};
    }
    // A transcription that is neither stalled nor accompanied by listening blocks the chip. If it
    // runs while listening, the label still reads "Transcribing…" but the chip stays usable.
    const bool blocked = !listening && !stalled && (s.rewriteBusy() || s.dictationTranscribing());
    state.enabled = !blocked && s.canToggleDictation();
    // Only a rewrite dims the chip: during a plain transcription it is disabled yet painted at
    // full opacity.
    state.opacity = s.rewriteBusy() && !listening && !stalled ? 0.45 : 1.0;
    return state;
}

DictationChip::DictationChip(QWidget* parent) : QAbstractButton(parent), m_hover(new HoverAnimator(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

void DictationChip::setState(const DictationChipState& state, const Look& look)
{
    if (m_shown && state == m_state && look == m_look)
        return;
    m_shown = true;
    m_state = state;
    m_look = look;
    setEnabled(state.enabled);
    accessibletext::setName(*this, state.label);
    // The size depends on the label and the metrics, so this must follow the assignments to
    // m_state and m_look.
    setFixedSize(sizeHint());
    update();
}

bool DictationChip::isHovered() const
{
    return m_hover->isHovering();
}

QFont DictationChip::labelFont() const
{
    return DesignTokens::globalFont(m_look.metrics.dictationFontSize, QFont::DemiBold, m_look.typeface);
}

QSize DictationChip::sizeHint() const
{
    const auto& m = m_look.metrics;
    const QFontMetricsF fm(labelFont());
    const double w = m.dictationIconSize + m.dictationSpacing + fm.horizontalAdvance(m_state.label) + 2 * m.dictationPaddingH;
    // The taller of text and icon sets the height, but never below the minimum. Both sides are
    // then rounded up so that the content is not squeezed.
    const double h = std::max(m.dictationMinHeight, std::max(fm.height(), m.dictationIconSize) + 2 * m.dictationPaddingV);
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void DictationChip::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setHovering(true, m_look.reduceMotion);
}

void DictationChip::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setHovering(false, m_look.reduceMotion);
}

void DictationChip::paintEvent(QPaintEvent*)
{
    const auto& m = m_look.metrics;
    const auto& theme = m_look.theme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_state.opacity);
    const double h = m_hover->progress();
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(1 + 0.01 * h, 1 + 0.01 * h);
    p.translate(-centre);

    // A stroke lies half outside its path, so the inset is half the scan ring's width plus 0.25: 3
    // / 2 + 0.25 = 1.75, or 4.5 / 2 + 0.25 = 2.5 with increased contrast. This keeps the ring
    // inside the widget.
    const double inset = m_look.scanHighlighted ? (m_look.increaseContrast ? 2.5 : 1.75) : 1;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    p.fillPath(capsule, withOpacity(theme.keyFill, 0.94));
    if (h > 0) {
        p.setPen(QPen(withOpacity(theme.ink, 0.24 * h), 1.2));
        p.drawPath(capsule);
    }

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const double labelWidth = fm.horizontalAdvance(m_state.label);
    const double content = m.dictationIconSize + m.dictationSpacing + labelWidth;
    // Icon, gap and label are centred as one group; x is the group's left edge and later moves on
    // to the label.
    double x = box.center().x() - content / 2;
    const QRectF iconBox(x, box.center().y() - m.dictationIconSize / 2, m.dictationIconSize, m.dictationIconSize);
    ChromeGlyphs::draw(p, m_state.icon, iconBox, m.dictationIconSize * 0.85, withOpacity(theme.ink, m_state.iconOpacity), 1.5);
    x += m.dictationIconSize + m.dictationSpacing;
    p.setFont(font);
    p.setPen(theme.ink);
    // The extra unit of width is slack against rounding, since drawText() clips to its rectangle.
    p.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_state.label);

    if (m_look.scanHighlighted) {
        // The ring must stay fully visible on a chip dimmed to 0.45, so the painter's opacity is
        // reset before it is drawn.
        p.setOpacity(1);
        p.setPen(QPen(theme.focusAccent, m_look.increaseContrast ? 4.5 : 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsule);
    }
}
