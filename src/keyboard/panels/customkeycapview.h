#pragma once

#include "keyboard/panels/customkeyface.h"
#include "panels/panelbutton.h"

#include <QWidget>

class CustomKeysSession;

// One live custom key. A click or a completed dwell (fire()) flashes the pressed fill for
// 90 ms and runs the key through the session; it shows hover, the scan highlight and a latched
// modifier. It never takes keyboard focus. Object name "custom-" + the key's upper-case UUID,
// its dwell identifier.
class CustomKeyCapView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto flashDuration = std::chrono::milliseconds(90);

    CustomKeyCapView(CustomKeysSession& session, PanelButton button, QWidget* parent = nullptr);

    [[nodiscard]] static QString dwellID(const QUuid& keyID);

    [[nodiscard]] const PanelButton& button() const { return m_button; }
    void setButton(const PanelButton& button);
    void setPanelScale(double scale);

    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The face as it is drawn now.
    [[nodiscard]] CustomKeyFace face() const;

    // The key's activation, shared by the click and the dwell.
    void fire();
    Q_INVOKABLE void dwellFire() { fire(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyIdentity();

    CustomKeysSession& m_session;
    PanelButton m_button;
    double m_panelScale = 1.0;
    bool m_hovering = false;
    bool m_pressed = false;
};
