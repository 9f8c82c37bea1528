/*
 * Shows one card about an update and keeps no update state of its own. card() works out from the
 * AppUpdater what to offer, and refresh() copies the result into the labels and shows or hides the
 * view. The action button runs the action of a newly made card, while the close button stores the
 * dismissed version in the updater. The updater's three signals lead back to refresh(), so a
 * change made by either button reaches the screen through the updater. The helper widgets paint
 * the row, the icon and a detail text held to two lines.
 */
#include "hub/settings/updatenoticeview.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/symbolglyphs.h"
#include "settings/appupdater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The rounded violet-soft row the card's parts sit on.
class NoticeSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The path is inset by half a pixel because a pen of width 1 is centred on it: in a row 100
    // wide the path runs from 0.5 to 99.5, and the stroke fills 0 to 100 without being clipped at
    // the edges.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, HubDesignTokens::violetSoft());
        QColor edge = HubDesignTokens::violet();
        edge.setAlphaF(0.25);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(shape);
    }
};

// Draws the symbol when the glyph set knows it, and otherwise a disk with a down arrow made by
// hand, so the card has an icon either way.
class NoticeIcon : public QWidget
{
public:
    // The hand-drawn arrow uses fixed coordinates for a 24 by 24 box, centred on x = 12; another
    // size needs new coordinates in paintEvent().
    explicit NoticeIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString symbol = QStringLiteral("arrow.down.circle.fill");
        if (SymbolGlyphs::isKnown(symbol)) {
            SymbolGlyphs::draw(painter, symbol, QRectF(rect()), 20, HubDesignTokens::violet());
            return;
        }
        painter.setBrush(HubDesignTokens::violet());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        // From here the pen draws the arrow. The violet brush is still set, but drawPolyline()
        // does not fill, so the head stays an open chevron whose tip at y = 16.5 meets the shaft's
        // end.
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(12, 7), QPointF(12, 16));
        painter.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(12, 16.5), QPointF(16, 12.5)}));
    }
};

// The card's detail: wraps, but to two lines at most; what would take more ends the second line
// with an ellipsis. Plain text: versions and reasons come from the feed. The label keeps the
// whole text (its size hints and accessible text follow it) and paints the lines that fit.
class TwoLineLabel : public QLabel
{
public:
    explicit TwoLineLabel(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // Measured with the font of this moment; a font set later is handled in changeEvent().
        setMaximumHeight(twoLines());
    }

    // Breaks the text at the current contents width. Both paintEvent() and
    // UpdateNoticeView::detailLines() use this, so the lines reported are the lines painted. The
    // result depends on the width and may differ before the view is laid out.
    [[nodiscard]] QStringList shownLines() const
    {
        const int width = contentsRect().width();
        const QString full = text();
        QTextLayout layout(full, font());
        layout.beginLayout();
        QStringList lines;
        // A line must get its width before the next is created, as the width decides where the
        // next one starts.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // One line is already stored, so this is the second. A text that needs four lines
            // gives its first line as broken, then everything from the second line's start, with
            // simplified() folding line breaks and runs of spaces so the elided rest is a single
            // line.
            if (lines.size() == 1) {
                // The second line takes the rest, cut to the width.
                lines << fontMetrics().elidedText(full.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            // trimmed() drops the space at which the line was broken.
            lines << full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    // QLabel measures the whole wrapped text. With a line spacing of 15 and no margins, three
    // lines would ask for 45 and the layout is told 30; a single line keeps its 15.
    [[nodiscard]] int heightForWidth(int width) const override { return qMin(QLabel::heightForWidth(width), twoLines()); }
    [[nodiscard]] QSize sizeHint() const override { return capped(QLabel::sizeHint()); }
    [[nodiscard]] QSize minimumSizeHint() const override { return capped(QLabel::minimumSizeHint()); }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            setMaximumHeight(twoLines());   // never stretched past two lines either
    }

    // Replaces QLabel's own painting, which would draw the whole text. Lines start at the top of
    // the contents and advance by lineSpacing(), the measure twoLines() uses, so two lines just
    // fill the capped height.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        int top = area.top();
        for (const QString& line : shownLines()) {
            painter.drawText(QRect(area.left(), top, area.width(), fontMetrics().lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            top += fontMetrics().lineSpacing();
        }
    }

private:
    // The margins are counted because the cap applies to the whole widget, while the lines are
    // laid inside contentsRect().
    [[nodiscard]] int twoLines() const
    {
        const QMargins margins = contentsMargins();
        return 2 * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    }
    [[nodiscard]] QSize capped(QSize size) const
    {
        size.setHeight(qMin(size.height(), twoLines()));
        return size;
    }
};

} // namespace

// Builds the row of icon, texts, action and close button, then connects the updater. refresh()
// comes last because it writes to the labels and buttons made here.
UpdateNoticeView::UpdateNoticeView(AppUpdater& updates, QWidget* parent) : QWidget(parent), m_updates(updates)
{
    setObjectName(QStringLiteral("update-notice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 0);
    auto* surface = new NoticeSurface(this);
    surface->setMaximumWidth(920);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(14);
    row->addWidget(new NoticeIcon(surface));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(surface);
    m_title->setTextFormat(Qt::PlainText);   // the version is the feed's text, never markup
    styleHubLabel(m_title, 14, QFont::DemiBold, HubDesignTokens::ink(), HubFontDesign::rounded);
    m_detail = new TwoLineLabel(surface);
    styleHubLabel(m_detail, 12, QFont::Normal, HubDesignTokens::ink2());
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    // The stretch gives the texts the spare width and keeps both buttons at the trailing edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_action = new QPushButton(surface);
    m_action->setObjectName(QStringLiteral("update-action"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                           "padding: 5px 12px; font-weight: 600; }")
                                .arg(HubDesignTokens::violet().name()));
    // Asks for the card again at the click, so the action matches the updater's present state;
    // with nothing to offer the click does nothing.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (const std::optional<Card> shown = card())
            shown->action();
    });
    row->addWidget(m_action);
    m_close = new QPushButton(QStringLiteral("✕"), surface);
    m_close->setObjectName(QStringLiteral("update-close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFlat(true);
    m_close->setFixedSize(22, 22);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFont(hubFont(11, QFont::DemiBold));
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(HubDesignTokens::ink3().name()));
    connect(m_close, &QPushButton::clicked, this, &UpdateNoticeView::dismiss);
    row->addWidget(m_close);
    // Full width up to 920, at the leading edge.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(surface, 1);
    line->addStretch(0);
    outer->addLayout(line);

    connect(&updates, &AppUpdater::stateChanged, this, &UpdateNoticeView::refresh);
    connect(&updates, &AppUpdater::dismissedVersionChanged, this, &UpdateNoticeView::refresh);
    connect(&updates, &AppUpdater::updateNoteChanged, this, &UpdateNoticeView::refresh);
    refresh();
}

// A version that is ready comes before one that is merely available, so when the updater reports
// both, the card offers the restart.
std::optional<UpdateNoticeView::Card> UpdateNoticeView::card() const
{
    // The actions capture this pointer and not the view, so a Card may outlive the view but not
    // the updater.
    AppUpdater* updates = &m_updates;
    if (const std::optional<QString> version = m_updates.visibleReadyVersion())
        return Card{QStringLiteral("Murnavel ") + *version + QStringLiteral(" is ready"),
                    QStringLiteral("Restart to finish updating. It takes a few seconds."), QStringLiteral("Restart now"),
                    QStringLiteral("Hide. The update installs the next time Murnavel quits."),
                    [updates] { updates->installReadyUpdate(); }};
    // The fallback sentence stands in only when there is no note; a note that is present is shown
    // as it is.
    if (const std::optional<QString> version = m_updates.visibleAvailableVersion())
        return Card{QStringLiteral("Murnavel ") + *version + QStringLiteral(" is available"),
                    m_updates.updateNote().value_or(QStringLiteral("Install it when you're ready.")), QStringLiteral("Update"),
                    QStringLiteral("Hide until the next version"), [updates] { updates->checkForUpdates(); }};
    return std::nullopt;
}

QStringList UpdateNoticeView::detailLines() const
{
    // The member is a plain QLabel because TwoLineLabel is private to this file. The cast holds as
    // long as the constructor puts a TwoLineLabel there.
    return static_cast<const TwoLineLabel*>(m_detail)->shownLines();
}

// Hides nothing itself: it records the version, and the view goes when the updater's signal runs
// refresh(). In the idle state there is no version to dismiss.
void UpdateNoticeView::dismiss()
{
    const AppUpdater::State& state = m_updates.state();
    if (state.kind != AppUpdater::State::Kind::idle)
        m_updates.setDismissedVersion(state.version);
}

void UpdateNoticeView::refresh()
{
    const std::optional<Card> shown = card();
    // Without a parent, showing would make a window of its own; the host shows it with itself.
    if (!shown || parentWidget())
        setVisible(shown.has_value());
    // The hidden labels keep their last texts until the next card overwrites them.
    if (!shown)
        return;
    m_title->setText(shown->title);
    m_detail->setText(shown->detail);
    m_action->setText(shown->button);
    m_close->setToolTip(shown->hideHelp);
}
