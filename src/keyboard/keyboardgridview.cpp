/*
 * Builds a widget for each key of a layout and places the rows in whole pixels. reload() deletes
 * and rebuilds all cells, while relayout() only moves them, so resizing and scaling keep the
 * widgets. m_cells mirrors m_rows index by index, with null where no widget was made, and
 * m_keyViews lists just the KeyViews. Scale and factories are also stored here, so that keys built
 * by a later reload receive them.
 */
#include "keyboard/keyboardgridview.h"

#include "keyboard/keyboardsession.h"
#include "keyboard/keyview.h"
#include "keyboard/panelgeometry.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"

#include <QResizeEvent>

#include <cmath>

KeyboardGridView::KeyboardGridView(KeyboardSession& session, std::optional<QList<KeyRow>> rows, int rowIndexOffset,
                                   QWidget* parent)
    : QWidget(parent), m_session(session), m_fixedRows(std::move(rows)), m_rowIndexOffset(rowIndexOffset)
{
    setFocusPolicy(Qt::NoFocus);
    // A grid with fixed rows does not depend on the chosen layout's rows and so does not follow
    // its changes.
    if (!m_fixedRows)
        connect(&m_session.preferences(), &UserPreferences::keyboardLayoutIDChanged, this, &KeyboardGridView::reload);
    reload();
}

KeyboardGridView::~KeyboardGridView() = default;

void KeyboardGridView::setPanelScale(double scale)
{
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    for (KeyView* key : std::as_const(m_keyViews))
        key->setPanelScale(scale);
    relayout();
}

void KeyboardGridView::setArrowClusterFactory(CellFactory factory)
{
    m_arrowClusterFactory = std::move(factory);
    // Cluster cells are made only in reload(), so a new factory needs a rebuild; a repeater
    // factory can simply be passed to the existing keys.
    reload();
}

void KeyboardGridView::setRepeaterFactory(KeyRepeaterFactory factory)
{
    m_repeaterFactory = std::move(factory);
    for (KeyView* key : std::as_const(m_keyViews))
        key->setRepeaterFactory(m_repeaterFactory);
}

// Gives null for an unknown id and for an arrow cluster, which is no KeyView. The pointer is valid
// only until the next reload().
KeyView* KeyboardGridView::keyView(const QString& id) const
{
    for (KeyView* key : m_keyViews)
        if (key->key().id == id)
            return key;
    return nullptr;
}

void KeyboardGridView::reload()
{
    // The old views go before m_layout is replaced, because they were given a raw pointer to it.
    // Null cells are harmless to delete.
    for (const auto& row : std::as_const(m_cells))
        for (QWidget* cell : row)
            delete cell;
    m_cells.clear();
    m_keyViews.clear();

    m_layout = m_session.preferences().activeLayout();
    m_rows = m_fixedRows ? *m_fixedRows : m_layout->rows();
    for (int i = 0; i < m_rows.size(); ++i) {
        // Lets a grid that shows only part of the rows number them from further on: with an offset
        // of 1 its first row counts as row 1.
        const int rowIndex = i + m_rowIndexOffset;
        QList<QWidget*> cells;
        for (int j = 0; j < m_rows[i].size(); ++j) {
            const KeyboardKey& key = m_rows[i][j];
            QWidget* cell = nullptr;
            if (key.kind.kind() == KeyKind::Case::arrowCluster) {
                if (m_arrowClusterFactory)
                    cell = m_arrowClusterFactory(key, rowIndex, j, this);
            } else {
                // The key is copied into the tap handler, so the handler does not depend on
                // m_rows.
                auto* view = new KeyView(m_session, key, rowIndex, j, [this, key] { m_session.handleKeyTap(key); }, this);
                view->setPanelScale(m_panelScale);
                view->setLayout(m_layout.get());
                view->setRepeaterFactory(m_repeaterFactory);
                m_keyViews.append(view);
                cell = view;
            }
            // A child added to a parent that is already visible stays hidden until it is shown.
            if (cell)
                cell->show();
            // Null is appended too, so that relayout() can use the same indices for keys and
            // cells.
            cells.append(cell);
        }
        m_cells.append(cells);
    }
    relayout();
}

void KeyboardGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KeyboardGridView::relayout()
{
    const double rowHeight = PanelGeometry::rowHeight(height(), static_cast<int>(m_rows.size()), m_panelScale);
    const double rowGap = PanelGeometry::rowGap(m_panelScale);
    const double keyGap = PanelGeometry::keyGap(m_panelScale);
    double y = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        QList<double> units;
        for (const KeyboardKey& key : std::as_const(m_rows[i]))
            units.append(key.width);
        const QList<double> widths = PanelGeometry::keyWidths(units, width(), m_panelScale);
        double x = 0;
        for (int j = 0; j < widths.size(); ++j) {
            // Whole pixels for the widget, from the fractional edges so rounding never adds up.
            if (QWidget* cell = m_cells[i][j]) {
                // With keys 33.4 wide and gaps of 5, the first key spans 0 to 33 and the second,
                // from 38.4 to 71.8, spans 38 to 72: widths differ by a pixel, but the edges do
                // not drift.
                const int left = static_cast<int>(std::lround(x));
                const int top = static_cast<int>(std::lround(y));
                cell->setGeometry(left, top, static_cast<int>(std::lround(x + widths[j])) - left,
                                  static_cast<int>(std::lround(y + rowHeight)) - top);
            }
            x += widths[j] + keyGap;
        }
        y += rowHeight + rowGap;
    }
}
