/*
 * Turns a panel button into a live key widget that holds only hover, press and scale state. The
 * setters store the new value, refresh the dwell mark and accessible name and ask for a repaint;
 * painting then builds a fresh face from the button, the preferences and the session, so no look
 * is cached. A click released inside the widget and a finished dwell both end in fire(), which
 * starts the flash and hands the key's id to the session.
 */
#include "keyboard/panels/customkeycapview.h"

#include "keyboard/chrome/chromelook.h"
#include "keyboard/panels/customkeyssession.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "settings/userpreferences.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

CustomKeyCapView::CustomKeyCapView(CustomKeysSession& session, PanelButton button, QWidget* parent)
    : QWidget(parent), m_session(session), m_button(std::move(button))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    applyIdentity();
    connect(&m_session, &CustomKeysSession::keyStateChanged, this, qOverload<>(&QWidget::update));
    // The look follows the theme and the label settings as they change.
    const auto& prefs = m_session.preferences();
    connect(&prefs, &UserPreferences::themePresetChanged, this, qOverload<>(&QWidget::update));
    connect(&prefs, &UserPreferences::themeFontScaleChanged, this, qOverload<>(&QWidget::update));
    connect(&prefs, &UserPreferences::keyboardTypefaceChanged, this, qOverload<>(&QWidget::update));
}

QString CustomKeyCapView::dwellID(const QUuid& keyID)
{
    // QUuid writes its hex digits in lower case, so the id part is upper-cased; the prefix stays
    // as it is.
    return QStringLiteral("custom-") + keyID.toString(QUuid::WithoutBraces).toUpper();
}

void CustomKeyCapView::setButton(const PanelButton& button)
{
    if (m_button == button)
        return;
    m_button = button;
    applyIdentity();
    update();
}

void CustomKeyCapView::setPanelScale(double scale)
{
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    applyIdentity();
    update();
}

void CustomKeyCapView::applyIdentity()
{
    // Marked again on each change, because the id comes from the button and the ring's radius from
    // the panel scale.
    markDwellTarget(this, dwellID(m_button.id), "key", CustomKeyFace::cornerRadius(m_panelScale));
    setAccessibleName(CustomKeyFace::accessibleName(m_button.style));
}

CustomKeyFace CustomKeyCapView::face() const
{
    const auto& prefs = m_session.preferences();
    CustomKeyFace face;
    face.style = m_button.style;
    face.theme = DesignTokens::palette(prefs.themePreset(), prefs);
    face.scale = m_panelScale;
    face.highlighted = m_session.isScanHighlighted(m_button.id);
    // Latching is asked about only for keys that toggle a modifier; a key already lit by scanning
    // needs no second reason.
    if (!face.highlighted)
        if (const auto* modifier = std::get_if<PanelActions::ToggleModifier>(&m_button.action))
            face.highlighted = m_session.isPanelModifierActive(modifier->modifier);
    face.hovering = m_hovering;
    face.pressed = m_pressed;
    face.fontScale = prefs.themeFontScale();
    face.typeface = prefs.keyboardTypeface();
    return face;
}

void CustomKeyCapView::fire()
{
    m_pressed = true;
    update();
    // One timer per activation: a second one within the flash does not lengthen it.
    Timer* timer = platform::service<Clock>().createTimer(this).release();
    timer->setSingleShot(true);
    // Each timer clears the flag and deletes itself. With a second activation at 60 ms, the first
    // timer still ends the flash at 90 ms, and the second finds it already cleared at 150 ms.
    connect(timer, &Timer::timeout, this, [this, timer] {
        m_pressed = false;
        update();
        timer->deleteLater();
    });
    timer->start(flashDuration);
    // Runs last, so no member is touched after an action that may change the panel this key
    // belongs to.
    m_session.runCustomKey(m_button.id);
}

void CustomKeyCapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    face().draw(painter, QRectF(rect()));
}

void CustomKeyCapView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left press makes this widget receive the matching release even if the pointer
    // has left it; other buttons are ignored and pass on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void CustomKeyCapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A button: the press and the release both inside it.
    if (rect().contains(event->position().toPoint()))
        fire();
}

void CustomKeyCapView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void CustomKeyCapView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}
