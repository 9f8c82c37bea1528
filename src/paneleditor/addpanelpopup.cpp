/*
 * Shows a popup menu with one custom-painted row per panel template. The popup builds its rows
 * once, in the order of the template cases, and a click on a row closes the popup and then adds
 * the panel to the model. popUp() sizes and places the menu before showing it.
 */
#include "paneleditor/addpanelpopup.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/chrome/chromelook.h"
#include "panels/paneleditormodel.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

AddPanelRow::AddPanelRow(PanelTemplate panelTemplate, QWidget* parent)
    : QAbstractButton(parent)
    , m_template(panelTemplate)
{
    const QString title = PanelTemplates::title(panelTemplate);
    markDwellTarget(this, QStringLiteral("panel-editor-add-") + toRaw(panelTemplate), "panel", 8);
    setText(title);
    setAccessibleName(QStringLiteral("Add ") + title + QStringLiteral(" panel"));
    // Pressing a row must not move keyboard focus to it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AddPanelRow::sizeHint() const
{
    // 260 less the layout's 6 pixel margins on both sides leaves 248 for a row.
    return {AddPanelPopup::popupWidth - 12, 34};
}

void AddPanelRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void AddPanelRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void AddPanelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering || isDown()) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.18f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, fill);
    }
    painter.setFont(hubFont(14));
    painter.setPen(HubDesignTokens::ink());
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

AddPanelPopup::AddPanelPopup(PanelEditorModel& model, QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("panel-editor-add-panel-menu"));
    setAccessibleName(QStringLiteral("Add Panel"));
    setFixedWidth(popupWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (const PanelTemplate t : allCases<PanelTemplate>()) {
        auto* row = new AddPanelRow(t, this);
        // The model is held by reference and must outlive the popup; the template is copied, since
        // the loop variable ends with each pass.
        connect(row, &QAbstractButton::clicked, this, [this, &model, t] {
            close();
            model.addPanel(t);
        });
        layout->addWidget(row);
        m_rows.append(row);
    }
}

void AddPanelPopup::popUp(QWidget* anchor)
{
    // The centring below uses width(), so the size must be settled first.
    adjustSize();
    // Under an anchor 100 wide, the 260 wide popup starts 50 - 130 = -80, that is 80 pixels left
    // of the anchor.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp needs its upper bound no lower than its lower one, which the inner max
        // ensures when the popup is wider than the screen. On an area from 0 to 1919, x stops at
        // 1659.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}

void AddPanelPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, HubDesignTokens::surface());
    painter.setPen(QPen(HubDesignTokens::borderLight(), 1));
    painter.drawPath(shape);
}
