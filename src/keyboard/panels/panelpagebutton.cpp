/*
 * Paints a symbol and title button and runs its action from a left click or a completed dwell,
 * which both end in activate(). The current look supplies the measures for both sizeHint() and
 * paintEvent(), so a change to the sums in one has to be made in the other. Colours are read from
 * the preferences at each paint, and a key state change repaints the button so that the scan ring
 * follows the scanner.
 */
#include "keyboard/panels/panelpagebutton.h"

#include "keyboard/chrome/chromelook.h"
#include "keyboard/symbolglyphs.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

// The session is held by reference and must outlive the button.
PanelPageButton::PanelPageButton(CustomKeysSession& session, QString symbol, QString title, FloatingControl control,
                                 const QString& dwellID, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_symbol(std::move(symbol))
    , m_title(std::move(title))
    , m_control(control)
    , m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    markDwellTarget(this, dwellID, "key", m_look.cornerRadius);
    setAccessibleName(m_title);
    connect(&m_session, &CustomKeysSession::keyStateChanged, this, qOverload<>(&QWidget::update));
}

void PanelPageButton::setLook(const Look& look)
{
    m_look = look;
    // Keeps the radius first passed to markDwellTarget() in step with the new look.
    setProperty("dwellCornerRadius", look.cornerRadius);
    updateGeometry();
    update();
}

QFont PanelPageButton::titleFont() const
{
    QFont font;
    // A small scale could round to 0, which QFont does not accept as a pixel size.
    font.setPixelSize(std::max(1, qRound(m_look.titleSize)));
    font.setWeight(QFont::Medium);
    return font;
}

QSize PanelPageButton::sizeHint() const
{
    const double text = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    // The default look takes 2 * 10 + 13 * 1.4 + 4 = 42.2 besides the text; rounding up below
    // keeps the whole title from being elided.
    const double width = 2 * m_look.padding + m_look.symbolSize * 1.4 + m_look.spacing + text;
    return {int(std::ceil(width)), int(std::ceil(QFontMetricsF(titleFont()).height()))};
}

void PanelPageButton::activate()
{
    // The action may rebuild the page and with it this button.
    if (m_action)
        m_action();
}

void PanelPageButton::paintEvent(QPaintEvent*)
{
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    p.fillPath(shape, palette.keyFill);

    // Symbol and title side by side, centred, the title cut short when the face is narrow.
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const double symbolWidth = m_look.symbolSize * 1.4;
    // With the default look a face 100 wide leaves 57.8 for the title; a very narrow face leaves
    // 0.
    const double room = std::max(0.0, box.width() - 2 * m_look.padding - symbolWidth - m_look.spacing);
    const QString shown = metrics.elidedText(m_title, Qt::ElideRight, room);
    const double textWidth = metrics.horizontalAdvance(shown);
    // Centres on the width of the elided text, not of the full title.
    double x = box.center().x() - (symbolWidth + m_look.spacing + textWidth) / 2;
    SymbolGlyphs::draw(p, m_symbol, QRectF(x, box.top(), symbolWidth, box.height()), m_look.symbolSize, palette.ink,
                       m_look.symbolWeight >= QFont::DemiBold);
    x += symbolWidth + m_look.spacing;
    p.setFont(font);
    p.setPen(palette.ink);
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);

    // The ring is always laid out; only its colour shows the scanner.
    if (m_session.isScanHighlighted(m_control)) {
        QPen pen(palette.focusAccent, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

void PanelPageButton::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left press makes the matching release arrive here; other buttons pass on to
    // the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PanelPageButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A release outside the face cancels the click. Keep activate() as the last step, because the
    // button may be on its way out afterwards.
    if (rect().contains(event->position().toPoint()))
        activate();
}
