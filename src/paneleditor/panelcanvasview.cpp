/*
 * Stacks the grid on one scrolling surface, with the locked keyboard picture and its caption above
 * it or an empty panel's hint below it. A model change or a resize leads to relayout, which
 * derives the cell size and the drawn grid from the view's own size and passes both to the
 * surface. The surface places its pieces from top to bottom, lets the grid lay itself out and then
 * fixes its own size, which is what the scroll area scrolls. The rectangles kept from that pass
 * decide what is painted and what the view's getters report.
 */
#include "paneleditor/panelcanvasview.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/symbolglyphs.h"
#include "paneleditor/canvasgeometry.h"
#include "paneleditor/panelcanvasgrid.h"
#include "panels/paneleditormodel.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

// Space in points between neighbouring keys of the picture and between its rows.
constexpr double pictureGap = 4;

QFont captionFont()
{
    return hubFont(12);
}

QFont hintFont()
{
    return hubFont(13);
}

// What the canvas stacks around the grid: the keyboard picture and caption above it (strip
// only), the hint below it (no keys), laid out from the cell size.
class CanvasSurface final : public QWidget
{
public:
    CanvasSurface(const PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_preferences(preferences)
    {
    }

    // Runs down the column with y as the next free top edge. The three rectangles double as flags:
    // one left empty is not painted, and caption() and hint() then return an empty string.
    void layOut(PanelCanvasGrid& grid, double cell, GridSize drawn)
    {
        const CustomPanel& panel = m_model.selectedPanel();
        const double left = CanvasGeometry::margin;
        const double pictureWidth = double(CustomPanel::gridColumns) * cell;
        double y = CanvasGeometry::margin;
        // Cleared on each pass, so that going from the strip to a floating panel, or adding the
        // first key, leaves no old picture or hint behind.
        m_rows.clear();
        m_picture = {};
        m_caption = {};
        m_hint = {};
        if (panel.kind == PanelKind::keyboardStrip) {
            m_rows = m_preferences.activeLayout()->rows();
            const double n = double(m_rows.size());
            // One gap fewer than rows: 3 rows give 3 * 22 + 2 * 4 = 74 points. With no rows the
            // max keeps the gap count from going to -1, so the height is 0 and the picture is not
            // painted.
            m_picture = QRectF(left, y, pictureWidth,
                               n * PanelCanvasView::rowPictureHeight + std::max(0.0, n - 1) * pictureGap);
            y = m_picture.bottom() + PanelCanvasView::stackSpacing;
            // The caption may be wider than the picture on small cells; its full width is kept
            // here and widens the surface below, so the text scrolls instead of being cut.
            m_caption = QRectF(left, y, std::max(pictureWidth, QFontMetricsF(captionFont()).horizontalAdvance(captionText())),
                               QFontMetricsF(captionFont()).height());
            y = m_caption.bottom() + PanelCanvasView::stackSpacing;
        }
        grid.move(int(left), int(std::round(y)));
        // Comes before the height is read, because the hint and the surface's bottom edge are
        // stacked under the grid as it is laid out for this cell size.
        grid.setGrid(drawn, cell);
        y += grid.height();
        if (panel.buttons.isEmpty()) {
            y += PanelCanvasView::stackSpacing;
            m_hint = QRectF(left, y, QFontMetricsF(hintFont()).horizontalAdvance(hintText()) + 2,
                            QFontMetricsF(hintFont()).height());
            y = m_hint.bottom();
        }
        // A rectangle that was not set has a right edge of 0, so it never wins the maximum.
        const double right = std::max({left + grid.width(), m_caption.right(), m_hint.right()}) + CanvasGeometry::margin;
        // Rounded up so that a fraction of a point at the right or bottom edge still fits. The
        // scroll area does not resize its widget, so this size alone sets the scroll range.
        setFixedSize(int(std::ceil(right)), int(std::ceil(y + CanvasGeometry::margin)));
        // Needed even when the size stays the same: Qt repaints nothing for an unchanged size, but
        // the caption or the hint may have come or gone.
        update();
    }

    [[nodiscard]] QRectF picture() const { return m_picture; }
    [[nodiscard]] QString caption() const { return m_caption.isEmpty() ? QString() : captionText(); }
    [[nodiscard]] QString hint() const { return m_hint.isEmpty() ? QString() : hintText(); }

    static QString captionText()
    {
        return QStringLiteral("Keys under the keyboard: the keyboard shows as many rows as your keys reach (up to 3).");
    }
    static QString hintText() { return QStringLiteral("Click Add Button to make your first key."); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_picture.isEmpty())
            paintPicture(painter);
        painter.setPen(HubDesignTokens::ink3());
        if (!m_caption.isEmpty()) {
            painter.setFont(captionFont());
            painter.drawText(m_caption, Qt::AlignLeft | Qt::AlignVCenter, captionText());
        }
        if (!m_hint.isEmpty()) {
            painter.setFont(hintFont());
            painter.drawText(m_hint, Qt::AlignLeft | Qt::AlignVCenter, hintText());
        }
    }

private:
    // The keyboard's rows as faint blocks: each row spans the picture's width exactly.
    void paintPicture(QPainter& painter) const
    {
        QColor fill = HubDesignTokens::ink();
        fill.setAlphaF(0.07f);
        const double width = m_picture.width();
        double y = m_picture.top();
        for (const KeyRow& row : m_rows) {
            // Key widths are relative, so the row's total is needed first to turn them into shares
            // of the picture's width.
            double units = 0;
            for (const KeyboardKey& k : row)
                units += k.width;
            const double n = double(row.size());
            double x = m_picture.left();
            for (const KeyboardKey& k : row) {
                // The gaps are taken off before the width is shared out: 10 keys of width 1 in 436
                // points get (436 - 36) / 10 = 40 each, and 400 + 36 fills the row. The small
                // divisor guards against a row whose widths add up to 0, and no key gets narrower
                // than 1 point.
                const double w = std::max(1.0, k.width * (width - pictureGap * (n - 1)) / std::max(units, 1e-9));
                QPainterPath shape;
                shape.addRoundedRect(QRectF(x, y, w, PanelCanvasView::rowPictureHeight), 5, 5);
                painter.fillPath(shape, fill);
                x += w + pictureGap;
            }
            y += PanelCanvasView::rowPictureHeight + pictureGap;
        }
        const QString label = QStringLiteral("Built-in keys (locked)");
        const QFont font = hubFont(11);
        const QFontMetricsF metrics(font);
        const double symbol = 11;
        const double textWidth = metrics.horizontalAdvance(label);
        // Anchored to the picture's top right corner, 6 points in from both edges; the lock symbol
        // then goes 4 points to the left of the text.
        const QRectF textBox(m_picture.right() - 6 - textWidth, m_picture.top() + 6, textWidth, metrics.height());
        SymbolGlyphs::draw(painter, QStringLiteral("lock.fill"),
                           QRectF(textBox.left() - symbol - 4, textBox.top(), symbol, textBox.height()), symbol,
                           HubDesignTokens::ink3(), false);
        painter.setFont(font);
        painter.setPen(HubDesignTokens::ink3());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    const PanelEditorModel& m_model;
    const UserPreferences& m_preferences;
    QList<KeyRow> m_rows;
    QRectF m_picture;
    QRectF m_caption;
    QRectF m_hint;
};

// The header knows the surface only as a QWidget, since its class is local to this file. The cast
// holds because m_surface is set once, in the constructor, to a CanvasSurface.
CanvasSurface& surfaceOf(QWidget* w)
{
    return *static_cast<CanvasSurface*>(w);
}

} // namespace

PanelCanvasView::PanelCanvasView(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("panel-editor-canvas"));
    setFrameShape(QFrame::NoFrame);
    // The surface fixes its own size in layOut, so the scroll area must not stretch it to the
    // viewport.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* surface = new CanvasSurface(model, preferences, this);
    surface->setAutoFillBackground(false);
    m_surface = surface;
    // A child of the surface, so the grid scrolls along with the picture and the texts and lies on
    // top of what the surface paints.
    m_grid = new PanelCanvasGrid(model, preferences, m_surface);
    setWidget(m_surface);
    viewport()->setAutoFillBackground(false);

    connect(&model, &PanelEditorModel::changed, this, [this] {
        // A drag only moves keys and boxes; everything else may change the paper too.
        relayout();
    });
    // The three appearance signals go to the grid alone, without a new layout: they change neither
    // the offered width nor the shown panel.
    connect(&preferences, &UserPreferences::themePresetChanged, this, [this] { m_grid->refresh(); });
    connect(&preferences, &UserPreferences::themeFontScaleChanged, this, [this] { m_grid->refresh(); });
    connect(&preferences, &UserPreferences::keyboardTypefaceChanged, this, [this] { m_grid->refresh(); });
    // Gives the getters and the grid valid values before the view is shown; resizeEvent repeats it
    // once the real size is known.
    relayout();
}

double PanelCanvasView::cell() const
{
    return m_grid->cell();
}

GridSize PanelCanvasView::drawnGrid() const
{
    return m_grid->drawnGrid();
}

QRectF PanelCanvasView::keyboardPicture() const
{
    return surfaceOf(m_surface).picture();
}

QString PanelCanvasView::caption() const
{
    return surfaceOf(m_surface).caption();
}

QString PanelCanvasView::hint() const
{
    return surfaceOf(m_surface).hint();
}

void PanelCanvasView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Qt reports the viewport's resizes here as well, so a scroll bar that appears causes another
    // pass. That pass measures the view and not the viewport, gets the same cell size and so
    // settles.
    relayout();
}

void PanelCanvasView::relayout()
{
    // The column's whole width and height, not the viewport's: scroll bars shown for the old
    // size must not shrink the cells.
    const QSizeF offered = contentsRect().size();
    // The cell size has to come first, because the drawn grid is counted in cells of that size.
    const double cell = CanvasGeometry::cellSize(offered.width());
    const GridSize drawn = CanvasGeometry::drawnGrid(m_model.selectedPanel().kind, offered, cell);
    surfaceOf(m_surface).layOut(*m_grid, cell, drawn);
}
