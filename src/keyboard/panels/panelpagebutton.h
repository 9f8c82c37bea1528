#pragma once

#include "keyboard/panels/customkeyssession.h"

#include <QWidget>

#include <functional>

// A button of the floating panel page (Back, Keyboard, a panel of the list): a symbol and a
// title on a rounded key-coloured face with the scan ring of its control. A click or a
// completed dwell runs its action. It never takes keyboard focus.
class PanelPageButton final : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        double symbolSize = 13;
        QFont::Weight symbolWeight = QFont::Bold;
        double titleSize = 12;
        double spacing = 4;
        double padding = 10;
        double cornerRadius = 7;
    };

    PanelPageButton(CustomKeysSession& session, QString symbol, QString title, FloatingControl control,
                    const QString& dwellID, std::function<void()> action, QWidget* parent = nullptr);

    void setLook(const Look& look);
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const FloatingControl& control() const { return m_control; }
    [[nodiscard]] QSize sizeHint() const override;

    void activate();
    Q_INVOKABLE void dwellFire() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    CustomKeysSession& m_session;
    QString m_symbol;
    QString m_title;
    FloatingControl m_control;
    std::function<void()> m_action;
    Look m_look;
};
