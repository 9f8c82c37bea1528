/*
 * Lists the panels as clickable rows and keeps the rows in step with the model. A click only asks
 * the model to select a panel; the model's signals then run rebuild, which matches the rows to the
 * collection by panel id and gives each one its title and selected state. The rows hold no panel
 * data beyond the id and what setRow last gave them, so a change in the model shows only after a
 * rebuild.
 */
#include "paneleditor/paneleditorsidebar.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/chrome/chromelook.h"
#include "panels/paneleditormodel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int rowHeight = 34;
constexpr int rowPadding = 12;

// The strip has a fixed title whatever its name is; an unnamed floating panel gets a placeholder,
// so no row is blank.
QString rowTitle(const CustomPanel& panel)
{
    if (panel.kind == PanelKind::keyboardStrip)
        return QStringLiteral("Keys under keyboard");
    return panel.name.isEmpty() ? QStringLiteral("Untitled panel") : panel.name;
}
} // namespace

PanelSidebarRow::PanelSidebarRow(const QUuid& panelID, QWidget* parent)
    : QAbstractButton(parent)
    , m_panelID(panelID)
{
    // Built from the panel's id and not its title, so the tag stays the same when the panel is
    // renamed.
    markDwellTarget(this, QStringLiteral("panel-editor-sidebar-") + panelID.toString(QUuid::WithoutBraces).toUpper(),
                    "panel", 8);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelSidebarRow::setRow(const QString& title, bool selected)
{
    // Painting goes by this flag, which only setRow changes; the checked state of a checkable
    // button is also flipped by the click itself.
    m_selected = selected;
    setText(title);
    setAccessibleName(title);
    setChecked(selected);
    update();
}

QSize PanelSidebarRow::sizeHint() const
{
    return {120, rowHeight};
}

void PanelSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(pill, palette().color(QPalette::Highlight));
    }
    painter.setFont(hubFont(14, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(m_selected ? QColor(Qt::white) : HubDesignTokens::ink());
    // The title is shortened to the padded width: a row 180 points wide leaves 156 for text. The
    // font is set before the metrics are read, since the selected row's bolder text runs wider.
    const QRect textRect = rect().adjusted(rowPadding, 0, -rowPadding, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

PanelEditorSidebar::PanelEditorSidebar(PanelEditorModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("panel-editor-sidebar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, HubDesignTokens::navSurface());
    content->setPalette(pal);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(2);
    // Stays the last item: rows are inserted at their index in front of it, so a short list keeps
    // to the top.
    m_layout->addStretch(1);
    setWidget(content);
    connect(&model, &PanelEditorModel::collectionChanged, this, &PanelEditorSidebar::rebuild);
    connect(&model, &PanelEditorModel::selectedPanelIDChanged, this, &PanelEditorSidebar::rebuild);
    rebuild();
}

void PanelEditorSidebar::rebuild()
{
    const QList<CustomPanel>& panels = m_model.collection().panels;
    const QUuid shown = m_model.selectedPanel().id;
    // Rows are reused in place; only the count changes with the collection.
    const auto drop = [this](PanelSidebarRow* row) {
        // Deletion is put off because rebuild can run inside this row's own click, through
        // selectPanel and the model's signal; deleting the button at once would destroy it while
        // it is still emitting. Hiding it removes it from view in the meantime.
        m_layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    };
    while (m_rows.size() > panels.size())
        drop(m_rows.takeLast());
    for (qsizetype i = 0; i < panels.size(); ++i) {
        const CustomPanel& panel = panels.at(i);
        // Drops at most one row per position, then keeps the row that moved up if it fits or makes
        // a new one. With rows A, B, C and panels A, C, the loop above drops C, B is dropped here,
        // and a new row for C is made at index 1.
        if (i < m_rows.size() && m_rows.at(i)->panelID() != panel.id) {
            drop(m_rows.takeAt(i));
        }
        if (i >= m_rows.size() || m_rows.at(i)->panelID() != panel.id) {
            auto* row = new PanelSidebarRow(panel.id, widget());
            // The id is copied into the handler, because the panel reference points into the
            // model's list and may not outlive this call.
            connect(row, &QAbstractButton::clicked, this, [this, id = panel.id] { m_model.selectPanel(id); });
            m_rows.insert(i, row);
            m_layout->insertWidget(int(i), row);
        }
        // Runs for reused rows too, as a rename or a new selection leaves the ids unchanged.
        m_rows.at(i)->setRow(rowTitle(panel), panel.id == shown);
    }
}
