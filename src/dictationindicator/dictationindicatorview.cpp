/*
 * Draws the dictation pill and builds what stands in it. A snapshot goes through setSnapshot to
 * rebuild, which picks one content, compares a text key with that of the row on show, and replaces
 * the whole row when the key differs. The waveform stands apart from this: a timer repaints its
 * bars, which fetch level and colour through callbacks as they paint. The capsule and its shadow
 * are painted by the view itself, behind the row. Buttons hold no logic of their own and call the
 * public function members, which may be unset.
 */
#include "dictationindicator/dictationindicatorview.h"

#include "keyboard/chrome/busyspinner.h"
#include "keyboard/symbolglyphs.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Sizes are in pixels, not points, so text keeps its proportion to the pixel paddings and fixed
// row heights used with it.
QFont pillFont(int pixels, bool semibold)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return f;
}

// Symbols our glyph set lacks, drawn as a text sign of the same meaning.
const QHash<QString, QString>& fallbackSigns()
{
    // Built on the first call and shared after that. drawSymbol looks here last, so an entry for a
    // name that SymbolGlyphs knows would have no effect.
    static const QHash<QString, QString> signs{
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("\u25C9")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
    };
    return signs;
}

// Tries the two hand-drawn symbols first, then the glyph set, then a text sign. The symbol is
// centred in the box and scaled by size alone, so a box smaller than size does not shrink it.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& box, double size, const QColor& colour)
{
    // Pen, brush, font and render hint all change below. The save and restore pair keeps those
    // changes from the caller, which goes on painting with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == u"mic.slash.fill") {
        // The microphone with a stroke through it.
        SymbolGlyphs::draw(painter, QStringLiteral("mic.fill"), box, size, colour);
        // The stroke is an eighth of the size but not under 1.5: size 10 would give 1.25 and is
        // raised to 1.5, size 12 gives exactly 1.5, size 16 gives 2.
        QPen pen(colour, std::max(1.5, size / 8));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = box.center();
        const double r = size / 2;
        // From the top left to the bottom right, as y grows downward here; for size 12 it runs
        // from 6 left and above the centre to 6 right and below it.
        painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
    } else if (name == u"doc.on.doc") {
        // Two sheets, one over the other.
        painter.setPen(QPen(colour, 1.2));
        painter.setBrush(Qt::NoBrush);
        // At size 10 a sheet is 6.2 by 7.8. The back one is shifted 1.2 left and 1 up, the front
        // one 1.4 right and down, so 2.6 and 2.4 of the back sheet stay in view.
        const double w = size * 0.62;
        const double h = size * 0.78;
        const QPointF c = box.center();
        painter.drawRoundedRect(QRectF(c.x() - w / 2 - size * 0.12, c.y() - h / 2 - size * 0.1, w, h), 1.5, 1.5);
        // An opaque fill, because the front sheet must cover the lines of the back one where they
        // overlap; with no brush both outlines would show through each other.
        painter.setBrush(QColor(60, 60, 64));
        painter.drawRoundedRect(QRectF(c.x() - w / 2 + size * 0.14, c.y() - h / 2 + size * 0.14, w, h), 1.5, 1.5);
    } else if (SymbolGlyphs::isKnown(name)) {
        SymbolGlyphs::draw(painter, name, box, size, colour);
    } else {
        QFont f = pillFont(int(std::lround(size)), true);
        painter.setFont(f);
        painter.setPen(colour);
        // A name found nowhere still leaves a mark, a bullet, rather than an empty space.
        painter.drawText(box, Qt::AlignCenter, fallbackSigns().value(name, QStringLiteral("\u2022")));
    }
    painter.restore();
}

// One symbol, fixed size.
class SymbolView final : public QWidget
{
public:
    SymbolView(QString name, double size, QColor colour, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_colour(std::move(colour))
    {
        // The widget is 1.4 times the symbol, rounded up, for strokes that reach past the nominal
        // size: 12 gives 16.8, so 17 pixels square.
        setFixedSize(int(std::ceil(size * 1.4)), int(std::ceil(size * 1.4)));
        // Clicks on the symbol go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    [[nodiscard]] const QString& name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawSymbol(painter, m_name, rect(), m_size, m_colour);
    }

private:
    QString m_name;
    double m_size;
    QColor m_colour;
};

} // namespace

// The small capsule button of the pills: symbol and title in white on a light capsule; the
// whole capsule is the hit area, and it answers the first click (the panel never activates).
class NoticeButton final : public QAbstractButton
{
public:
    // The title serves as the visible text, the accessible name and the value that buttonTitle
    // reports. backgroundOpacity runs from 0 to 1 and scales the alpha of the white capsule.
    NoticeButton(const QString& title, QString symbol, double backgroundOpacity, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_opacity(backgroundOpacity)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // Pressing the button leaves keyboard focus where it is.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Must agree with paintEvent in font and offsets: 9 padding, 12 symbol, 4 gap, the text, 9
        // padding. A title 30 wide gives 64; a font height of 14 gives 5 + 14 + 5 = 24.
        const QFontMetrics metrics(pillFont(11, true));
        const int width = 9 + 12 + 4 + metrics.horizontalAdvance(text()) + 9;
        const int height = 5 + std::max(metrics.height(), 12) + 5;
        return {width, height};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        // An opacity of 0.16 becomes alpha 40 and 0.28 becomes 71, as the fraction is cut off.
        painter.setBrush(QColor(255, 255, 255, int(255 * m_opacity)));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        drawSymbol(painter, m_symbol, QRectF(9, 0, 12, height()), 10, Qt::white);
        painter.setFont(pillFont(11, true));
        painter.setPen(Qt::white);
        // The text starts at 25, the sum of padding, symbol and gap, and its box runs to the right
        // edge. The right padding is therefore spare room if the text paints slightly wider than
        // it measured.
        painter.drawText(QRectF(9 + 12 + 4, 0, width() - 25, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_symbol;
    double m_opacity;
};

namespace {

// The waveform: `count` bars in a fixed 48 x 30 frame, heights from the time and the level.
class BarsView final : public QWidget
{
public:
    // Takes functions rather than values, so a repaint is enough to pick up a new level or accent
    // and the widget need not be rebuilt.
    BarsView(int count, std::function<double()> level, std::function<QColor()> colour, QWidget* parent)
        : QWidget(parent), m_count(count), m_level(std::move(level)), m_colour(std::move(colour))
    {
        setFixedSize(48, 30);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour());
        // Time and level are read once before the loop, so all bars of a frame belong to the same
        // moment of the wave.
        const double t = DictationIndicatorView::referenceSeconds();
        const double level = m_level();
        // Bars are 4 wide with gaps of 5. Five bars take 20 + 20 = 40 and start at x = 4 in the 48
        // wide frame; six would need 49, so five is the most that fits.
        const double rowWidth = m_count * 4 + (m_count - 1) * 5;
        double x = (width() - rowWidth) / 2;
        for (int i = 0; i < m_count; ++i) {
            // barHeight stays at 28 or below for levels from 0 up, which leaves at least one pixel
            // above and below in the frame of 30.
            const double h = DictationIndicatorView::barHeight(t, i, level);
            const QRectF bar(x, (height() - h) / 2, 4, h);
            painter.drawRoundedRect(bar, 2, 2);
            x += 9;
        }
    }

private:
    int m_count;
    std::function<double()> m_level;
    std::function<QColor()> m_colour;
};

} // namespace

DictationIndicatorView::DictationIndicatorView(int barCount, QWidget* parent)
    : QWidget(parent), m_barCount(barCount)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    // The margins hold both the shadow room and the capsule's padding: 8 + 12 = 20 at the sides, 8
    // + 8 = 16 above and below.
    outer->setContentsMargins(shadowMargin + capsulePaddingX, shadowMargin + capsulePaddingY,
                              shadowMargin + capsulePaddingX, shadowMargin + capsulePaddingY);
    // The layout holds the widget at its size hint, so the pill grows and shrinks with the row put
    // into it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The timer must exist before the rebuild below, which ends in updateRedrawTimer and uses it
    // without a null test.
    m_redraw = platform::service<Clock>().createTimer(this);
    connect(m_redraw.get(), &Timer::timeout, this, [this] {
        if (m_bars)
            m_bars->update();
    });
    // With no key stored yet this builds the waveform row, so a row exists before the first
    // snapshot arrives.
    rebuild();
}

// Defined here because the header merely forward-declares Timer, and destroying the unique_ptr
// needs the complete type.
DictationIndicatorView::~DictationIndicatorView() = default;

double DictationIndicatorView::referenceSeconds()
{
    // Made once. Since the phase comes from wall time and not from when a view was created,
    // separate views paint the same wave at the same moment.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(platform::service<Clock>().now())) / 1000.0;
}

// The wave swings between 0.55 and 1, and 0.9 radians between neighbours makes it travel along the
// row, about one cycle a second. A level under 0.12 counts as 0.12, so silence still moves between
// about 6.5 and 7.8. Level 0.5 peaks at 5 + 23 * 0.5 = 16.5, level 1 at 28, and the min holds
// louder input there.
double DictationIndicatorView::barHeight(double seconds, int index, double level)
{
    const double wave = 0.55 + 0.45 * (std::sin(6 * seconds + 0.9 * index) + 1) / 2;
    return 5 + 23 * std::min(1.0, wave * std::max(level, 0.12));
}

QColor DictationIndicatorView::barColor(const QColor& accent)
{
    const QColor rgb = accent.toRgb();
    if (!rgb.isValid())
        return Qt::white;
    float h = 0, s = 0, v = 0;
    rgb.getHsvF(&h, &s, &v);
    // Achromatic colours have no hue; keep them grey rather than turn them red.
    if (h < 0)
        h = 0;
    // Saturation is capped and brightness raised, and the result is opaque whatever alpha came in.
    // Black becomes a grey of about 199 per channel; pure red keeps its hue and softens to about
    // 255, 38, 38.
    return QColor::fromHsvF(h, std::min(s, 0.85F), std::max(v, 0.78F), 1.0F);
}

std::optional<QString> DictationIndicatorView::subtitle(const DictationFailure& failure,
                                                        const std::optional<QString>& transcript)
{
    // The transcript wins over the saved recording when both exist. The test is for presence, so
    // an empty transcript counts as one.
    if (transcript)
        return QStringLiteral("Your text is here — copy it");
    if (failure.audioSaved)
        return QStringLiteral("Recording saved to History");
    return std::nullopt;
}

void DictationIndicatorView::setAccent(const QColor& accent)
{
    const QColor colour = barColor(accent);
    // Compares the adjusted colours, so two accents that end up as the same bar colour cause no
    // work.
    if (colour == m_barColor)
        return;
    m_barColor = colour;
    // The learned pill's icon took a copy of the colour when it was built, so it needs a new row.
    // The bars ask for m_barColor as they paint.
    if (m_content == Content::learned)
        rebuild();
    update();
}

void DictationIndicatorView::setSignInConfigured(bool configured)
{
    if (m_signInConfigured == configured)
        return;
    m_signInConfigured = configured;
    // Only the failure key contains this flag, so with other content rebuild finds the key
    // unchanged and keeps the row.
    rebuild();
}

void DictationIndicatorView::setSnapshot(const DictationIndicatorSnapshot& snapshot)
{
    // Must run before m_snapshot is overwritten. A different failure starts again at "Copy", while
    // repeated snapshots of the same one keep "Copied".
    if (snapshot.failure != m_snapshot.failure)
        m_didCopy = false;
    if (double(snapshot.audioLevel) != m_levelTo) {
        // The level now on screen becomes the start of the new ramp, so it has to be read before
        // the target and the time change. Halfway from 0 to 1, a new target of 0.2 starts from 0.5
        // instead of jumping.
        m_levelFrom = drawnLevel();
        m_levelTo = snapshot.audioLevel;
        m_levelChangedAt = platform::service<Clock>().monotonic();
    }
    m_snapshot = snapshot;
    rebuild();
}

// Moves in a straight line from the old level to the new over one redraw interval, then holds.
// From 0.2 to 0.8, 11 of the 33 ms give a third of the way, 0.4. Monotonic time keeps a change of
// the wall clock from upsetting it.
double DictationIndicatorView::drawnLevel() const
{
    if (m_reduceMotion)
        return m_levelTo;
    const auto elapsed = platform::service<Clock>().monotonic() - m_levelChangedAt;
    const double progress = std::clamp(std::chrono::duration<double>(elapsed).count() /
                                           std::chrono::duration<double>(redrawInterval).count(),
                                       0.0, 1.0);
    return m_levelFrom + (m_levelTo - m_levelFrom) * progress;
}

void DictationIndicatorView::rebuild()
{
    // A learned notice waits while the session is in any of these states; it stays in the snapshot
    // and appears once a later snapshot has all three false.
    const bool listening = m_snapshot.recording || m_snapshot.sessionArmed || m_snapshot.transcribing;
    Content content = Content::waveform;
    if (m_snapshot.failure)
        content = Content::failure;
    else if (m_snapshot.learnedNotice && !listening)
        content = Content::learned;
    else if (m_snapshot.transcribing && !m_snapshot.recording && !m_snapshot.sessionArmed)
        content = Content::transcribing;

    // Rebuild the row only when what it shows changes; the bars redraw on their own.
    QString key = QString::number(int(content));
    if (content == Content::failure) {
        // The key has to cover every input of buildFailure, or a change would not reach the
        // screen. The \x01 stands for a missing transcript, which must differ from an empty one
        // because their subtitles differ.
        key += m_snapshot.failure->title + QString::number(int(m_snapshot.failure->kind)) +
               QString::number(m_snapshot.failure->audioSaved) + m_snapshot.failureTranscript.value_or(QStringLiteral("\x01")) +
               QString::number(m_didCopy) + QString::number(m_signInConfigured);
    } else if (content == Content::learned) {
        key += m_snapshot.learnedNotice->id.toString() + m_barColor.name();
    }
    // The usual way out when just the audio level has changed: the new snapshot is already stored
    // and the bars follow it without a new row.
    if (m_contentKey == key && m_row)
        return;
    m_contentKey = key;
    m_content = content;

    clearRow();
    switch (content) {
    case Content::failure: buildFailure(*m_snapshot.failure); break;
    case Content::learned: buildLearned(*m_snapshot.learnedNotice); break;
    case Content::transcribing: buildTranscribing(); break;
    case Content::waveform: buildWaveform(); break;
    }
    layout()->addWidget(m_row);
    m_row->show();
    adjustSize();
    // Needs m_content as set above, and runs after each row change so that the timer stops when
    // the waveform leaves and starts when it returns.
    updateRedrawTimer();
    update();
}

void DictationIndicatorView::clearRow()
{
    if (m_row) {
        layout()->removeWidget(m_row);
        m_row->hide();
        // Deletion waits for the event loop because a rebuild can start from a click on a button
        // inside this very row. Until then the row is hidden and out of the layout.
        m_row->deleteLater();
    }
    m_row = new QWidget(this);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    // These pointed into the old row. Null means "not part of this content" to the timer and the
    // getters, so each builder sets just those it creates.
    m_bars = nullptr;
    m_title = nullptr;
    m_subtitle = nullptr;
    m_button = nullptr;
}

void DictationIndicatorView::buildFailure(const DictationFailure& failure)
{
    // The other contents are 30 high too, which keeps the capsule at 46 whatever it shows.
    m_row->setFixedHeight(30);
    QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    QColor colour(255, 149, 0);   // the system orange
    if (failure.kind == DictationFailureKind::noSpeech || failure.kind == DictationFailureKind::passwordField) {
        symbol = failure.kind == DictationFailureKind::noSpeech ? QStringLiteral("mic.slash.fill")
                                                                : QStringLiteral("lock.fill");
        // These two kinds get white at 80 % instead of the warning orange.
        colour = QColor(255, 255, 255, 204);
    }
    auto* icon = new SymbolView(symbol, 12, colour, m_row);
    icon->setObjectName(symbol);
    m_rowLayout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QWidget(m_row);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    m_title = new QLabel(failure.title, column);
    m_title->setFont(pillFont(12, true));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(m_title);
    // The transcript comes from m_snapshot, not from the failure, so the snapshot must be stored
    // before the row is built.
    if (const auto text = subtitle(failure, m_snapshot.failureTranscript)) {
        m_subtitle = new QLabel(*text, column);
        m_subtitle->setFont(pillFont(10, false));
        m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
        texts->addWidget(m_subtitle);
    }
    m_rowLayout->addWidget(column, 0, Qt::AlignVCenter);

    // A password field failure offers no action; m_button stays null and buttonTitle returns none.
    if (failure.kind == DictationFailureKind::passwordField)
        return;
    if (failure.kind == DictationFailureKind::authRequired && m_signInConfigured) {
        m_button = new NoticeButton(QStringLiteral("Sign in"), QStringLiteral("person.crop.circle"), 0.16, m_row);
        // The function is looked up at the click, so it may be set or replaced after the row is
        // built.
        connect(m_button, &QAbstractButton::clicked, this, [this] {
            if (signIn)
                signIn();
        });
    } else {
        m_button = m_didCopy ? new NoticeButton(QStringLiteral("Copied"), QStringLiteral("checkmark"), 0.28, m_row)
                             : new NoticeButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), 0.16, m_row);
        connect(m_button, &QAbstractButton::clicked, this, &DictationIndicatorView::copyPressed);
    }
    m_rowLayout->addWidget(m_button, 0, Qt::AlignVCenter);
}

void DictationIndicatorView::copyPressed()
{
    // An unset function counts as a failed copy.
    const bool copied = copyFailureText && copyFailureText();
    // A second successful press leaves "Copied" standing; a failed one after a success goes on to
    // bring "Copy" back.
    if (copied == m_didCopy)
        return;
    m_didCopy = copied;
    // Without a key, rebuild cannot take its early return.
    m_contentKey.reset();
    rebuild();
}

void DictationIndicatorView::buildLearned(const LearnedNotice& notice)
{
    m_row->setFixedHeight(30);
    // Assistive technologies read the notice from the pill itself.
    m_row->setAccessibleName(notice.announcement());
    auto* icon = new SymbolView(QStringLiteral("sparkles"), 12, m_barColor, m_row);
    m_rowLayout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QWidget(m_row);
    column->setMaximumWidth(learnedColumnWidth);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    const QFont titleFont = pillFont(12, true);
    // QLabel does not shorten text itself, so the title is cut in the middle here, measured in the
    // font it is shown in. titleText therefore returns the shortened form.
    m_title = new QLabel(QFontMetrics(titleFont).elidedText(notice.title(), Qt::ElideMiddle, learnedColumnWidth), column);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(m_title);
    const bool rule = std::holds_alternative<LearnedNotice::Rule>(notice.kind);
    m_subtitle = new QLabel(rule ? QStringLiteral("Fixed automatically from now on") : QStringLiteral("Added to your Dictionary"),
                            column);
    m_subtitle->setFont(pillFont(10, false));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    texts->addWidget(m_subtitle);
    m_rowLayout->addWidget(column, 0, Qt::AlignVCenter);

    m_button = new NoticeButton(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), 0.16, m_row);
    m_button->setAccessibleDescription(QStringLiteral("Removes it from your Dictionary"));
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (undoLearnedNotice)
            undoLearnedNotice();
    });
    m_rowLayout->addWidget(m_button, 0, Qt::AlignVCenter);
}

void DictationIndicatorView::buildTranscribing()
{
    // The same 48 by 30 as the waveform, so the pill keeps its size when recording gives way to
    // transcribing.
    m_row->setFixedSize(48, 30);
    m_row->setAccessibleName(QStringLiteral("Transcribing"));
    auto* spinner = new BusySpinner(m_row);
    spinner->setColor(QColor(235, 235, 240));
    spinner->setAccessibleName(QStringLiteral("Transcribing"));
    m_rowLayout->addWidget(spinner, 0, Qt::AlignCenter);
}

void DictationIndicatorView::buildWaveform()
{
    m_row->setFixedSize(48, 30);
    // The bars get the level through drawnLevel, which eases between snapshots, not the raw
    // audioLevel.
    m_bars = new BarsView(
        m_barCount, [this] { return drawnLevel(); }, [this] { return m_barColor; }, m_row);
    m_rowLayout->addWidget(m_bars, 0, Qt::AlignCenter);
}

void DictationIndicatorView::updateRedrawTimer()
{
    // Ticks are wanted just for a waveform that can be seen, so a hidden pill or a static one
    // causes no wake-ups. A running timer is left alone when this is called again.
    const bool animate = m_content == Content::waveform && isVisible();
    if (animate && !m_redraw->isActive())
        m_redraw->start(redrawInterval);
    else if (!animate)
        m_redraw->stop();
}

void DictationIndicatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateRedrawTimer();
}

void DictationIndicatorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Qt has already marked the widget hidden when this event arrives, so isVisible is false and
    // the timer stops.
    updateRedrawTimer();
}

std::optional<QString> DictationIndicatorView::buttonTitle() const
{
    return m_button ? std::optional<QString>(m_button->text()) : std::nullopt;
}

QString DictationIndicatorView::titleText() const
{
    // No title, as with the spinner and the waveform, gives an empty string, whereas the button
    // title and subtitle report none.
    return m_title ? m_title->text() : QString();
}

std::optional<QString> DictationIndicatorView::subtitleText() const
{
    return m_subtitle ? std::optional<QString>(m_subtitle->text()) : std::nullopt;
}

QWidget* DictationIndicatorView::button() const
{
    // Valid until the next row change, which schedules the button for deletion with its row.
    return m_button;
}

QSize DictationIndicatorView::sizeHint() const
{
    return layout()->sizeHint();
}

QRect DictationIndicatorView::capsuleRect() const
{
    // The waveform makes the widget 88 by 62 including the shadow room, which leaves a capsule of
    // 72 by 46.
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void DictationIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it paints sharp.
    const QRectF capsule = QRectF(capsuleRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    // A soft shadow, 2 down: rings of falling opacity out to the radius of 6.
    for (int ring = 6; ring >= 1; --ring) {
        const double spread = ring;
        painter.setPen(Qt::NoPen);
        // The alpha works out at about 4.25 * (7 - ring): 4 for the outermost ring and about 25
        // for the innermost. The rings overlap, so the shadow is darkest next to the capsule.
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.35 / 6 * (7 - ring) / 3.5)));
        // Ring 6 adds 3 on each side and sits 2 lower, so the shadow reaches about 5 below the
        // capsule, within shadowMargin.
        const QRectF shadow = capsule.translated(0, 2).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        painter.drawRoundedRect(shadow, radius + spread / 2, radius + spread / 2);
    }
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    // The fill is translucent, so the rings beneath add to its darkness; the outline goes on last
    // to stay visible over both.
    painter.fillPath(path, QColor(0, 0, 0, int(255 * 0.82)));
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.12)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
