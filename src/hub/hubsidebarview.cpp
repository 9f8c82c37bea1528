/*
 * Draws the hub's sidebar and turns clicks on its rows into requests. A row reports clicks and
 * hovering by signal and paints what it is told; the sidebar holds the hovered and selected
 * destinations and pushes them to the rows. A click on a page row only emits selectionRequested,
 * and the highlight moves when the owner calls setSelection() in answer. Settings and support
 * never ask for a page: one posts a notification, the other opens a menu. Badges are refreshed
 * when the session changes and when the sidebar is shown, and the copied-address notice slides in
 * and is hidden by a timer.
 */
#include "hub/hubsidebarview.h"

#include "account/accountsettings.h"
#include "history/abbreviatedcount.h"
#include "history/usageanalyticsstore.h"
#include "hub/hubliverefresh.h"
#include "hub/hubsession.h"
#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubtransition.h"
#include "keyboard/symbolglyphs.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "platform/useridentity.h"
#include "typing/murnavelnotifications.h"

#include <QAccessible>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// The order here is the order on screen. A destination in neither list has no row, so row()
// returns null for it and setSelection() highlights nothing.
const QList<HubDestination> mainRows{HubDestination::today, HubDestination::history, HubDestination::vocabulary,
                                     HubDestination::inserts, HubDestination::customKeys, HubDestination::vibe};
const QList<HubDestination> footerRows{HubDestination::support, HubDestination::settings};

QFont badgeFont() { return hubFont(9, QFont::Medium, HubFontDesign::monospaced); }

// The brand mark, drawn: a violet rounded square with a white "M".
class HubLogoView : public QWidget
{
public:
    explicit HubLogoView(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        HubChunkyStyle style;
        style.radius = 10;
        style.fill = HubDesignTokens::violet();
        style.line = 2;
        style.depth = 0;
        HubChunkyEffect::paint(p, QRectF(0, 0, 33, 33), style, [&] {
            p.setPen(Qt::white);
            p.setFont(hubFont(18, QFont::Bold, HubFontDesign::rounded));
            p.drawText(QRectF(0, 0, 33, 33), Qt::AlignCenter, QStringLiteral("M"));
        });
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(HubDesignTokens::pop(), 0));
        p.setBrush(HubDesignTokens::pop());
        // The dot reaches from 27 to 35 in both directions: it overlaps the corner of the 33 px
        // square and still fits the 36 px widget.
        p.drawEllipse(QPointF(31, 31), 4, 4);
    }
};

} // namespace

// --- HubNavRow ------------------------------------------------------------------------------------

HubNavRow::HubNavRow(HubDestination destination, QWidget* parent) : QAbstractButton(parent), m_destination(destination)
{
    setObjectName(QStringLiteral("hub-nav-") + HubDestinations::rawValue(destination));
    setText(HubDestinations::title(destination));
    setAccessibleName(HubDestinations::title(destination));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // The hover wash comes and goes with an ease-out of 0.12 s.
    m_hoverFade = new HubTransition(this, std::chrono::milliseconds(120), QEasingCurve::OutQuad);
    // The selection's highlight comes and goes with an ease-out of 0.15 s, as the page changes.
    m_selectFade = new HubTransition(this, std::chrono::milliseconds(150), QEasingCurve::OutQuad);
    m_selectFade->onStep = [this](double v) { selectStep(v); };
}

QSize HubNavRow::sizeHint() const
{
    // Measured in the heavier font of a selected row, so the height stays the same when the
    // selection changes. Text 17 px high gives max(20, 17) + 16 = 36, and 22 px gives 38; the 20
    // is the width of the symbol box. The 24 taken off the width is the 12 px side margin of the
    // lists, twice.
    const QFontMetrics metrics(hubFont(13, QFont::DemiBold));
    return {HubSidebarView::sidebarWidth - 24, std::max(20, metrics.height()) + 16};
}

void HubNavRow::setSelected(bool selected, bool animated)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // A row selected again while its highlight is still fading out has its surface left and goes
    // on using it.
    if (selected && !m_surface) {
        HubChunkyStyle style;
        style.radius = 10;
        style.fill = HubDesignTokens::pop();
        style.line = 2.5;
        style.depth = 3;
        m_surface = new HubChunkyEffect(style, this);
        setGraphicsEffect(m_surface);
    }
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    if (animated)
        m_selectFade->setOnWhereSeen(selected);
    else
        m_selectFade->jumpTo(selected);
}

void HubNavRow::selectStep(double value)
{
    if (m_surface) {
        // The raised orange surface fades in and out as a whole: fill, outline and shadow.
        HubChunkyStyle style = m_surface->style();
        // Each step scales the token's own alpha, not that of the current style, so steps don't
        // add up: at 0.5 an opaque colour gets alpha 0.5, however many steps came before.
        const auto faded = [value](QColor colour) {
            colour.setAlphaF(colour.alphaF() * value);
            return colour;
        };
        style.fill = faded(HubDesignTokens::pop());
        style.outline = faded(HubDesignTokens::ink());
        style.shadow = faded(HubDesignTokens::ink());
        m_surface->setStyle(style);
        // The surface goes once it is fully faded. The test of m_selected, which setSelected()
        // updates before it starts the transition, keeps a fade-in that begins at 0 from losing
        // its surface. setGraphicsEffect() deletes the old effect, so the pointer must be cleared
        // with it.
        if (value <= 0 && !m_selected) {
            setGraphicsEffect(nullptr);
            m_surface = nullptr;
        }
    }
    update();
}

void HubNavRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverFade->setOn(hovered);
}

void HubNavRow::setBadge(const std::optional<QString>& text, const QColor& colour)
{
    // refreshBadges() sets the badges again on every refresh; without this test each one would
    // repaint the row.
    if (m_badge == text && m_badgeColour == colour)
        return;
    m_badge = text;
    m_badgeColour = colour;
    update();
}

void HubNavRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The row doesn't change its own hover state: the sidebar decides, since it knows all rows and
    // can keep the wash on a single one.
    Q_EMIT hoverEntered();
}

void HubNavRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    Q_EMIT hoverLeft();
}

void HubNavRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double selected = m_selectFade->value();
    // The wash gives way to the highlight as that fades in: fully hovered and half selected gives
    // 1 * (1 - 0.5) = 0.5, so an alpha of 0.03.
    if (const double hover = m_hoverFade->value() * (1 - selected); hover > 0) {
        QColor fill = HubDesignTokens::ink();
        fill.setAlphaF(0.06 * hover);
        QPainterPath shape;
        shape.addRoundedRect(r, 10, 10);
        p.fillPath(shape, fill);
    }
    const QColor symbolColour = hubBlend(HubDesignTokens::ink3(), HubDesignTokens::ink(), selected);
    const QColor titleColour = hubBlend(HubDesignTokens::ink2(), HubDesignTokens::ink(), selected);
    const QRectF symbolBox(10, 0, 20, r.height());
    SymbolGlyphs::draw(p, HubDestinations::systemImage(m_destination), symbolBox, 13, symbolColour, m_selected);
    QFont titleFont = hubFont(13, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(titleFont);
    p.setPen(titleColour);
    // The right edge of the title moves in to make room for a badge. In a row 200 px wide it
    // starts at 190; badge text 16 px wide makes a capsule of 30 px from 160 to 190, and the edge
    // becomes 154. The title starts at 40, so it has 114 px, against 150 without a badge.
    double right = r.width() - 10;
    if (m_badge) {
        const QFont font = badgeFont();
        const QFontMetricsF metrics(font);
        const double w = metrics.horizontalAdvance(*m_badge) + 14;
        const double h = metrics.height() + 4;
        const QRectF capsule(right - w, (r.height() - h) / 2, w, h);
        QPainterPath shape;
        shape.addRoundedRect(capsule, h / 2, h / 2);
        p.fillPath(shape, HubDesignTokens::navSurface());
        p.setFont(font);
        p.setPen(m_badgeColour);
        p.drawText(capsule, Qt::AlignCenter, *m_badge);
        right = capsule.left() - 6;
        // The badge left its own font and colour in the painter, so those of the title are set
        // again.
        p.setFont(titleFont);
        p.setPen(titleColour);
    }
    p.drawText(QRectF(40, 0, right - 40, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- HubSidebarView ---------------------------------------------------------------------------------

HubSidebarView::HubSidebarView(HubSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("hub-sidebar"));
    setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(this);
    // The 3 px on the right keep the child widgets off the 2.5 px border line that paintEvent()
    // draws there.
    column->setContentsMargins(0, 0, 3, 0);
    column->setSpacing(0);

    auto* brand = new QWidget;
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(16, 20, 16, 16);
    brandRow->setSpacing(10);
    brandRow->addWidget(new HubLogoView);
    auto* name = new QLabel(QStringLiteral("Murnavel"));
    styleHubLabel(name, 16, QFont::Bold, HubDesignTokens::ink(), HubFontDesign::rounded);
    brandRow->addWidget(name);
    brandRow->addStretch(1);
    column->addWidget(brand);

    auto makeRow = [this](HubDestination destination) {
        auto* row = new HubNavRow(destination);
        m_rows.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, destination] { rowClicked(destination); });
        connect(row, &HubNavRow::hoverEntered, this, [this, row, destination] {
            // Entering a row also clears the others. Going from A to B with B's enter first,
            // m_hovered becomes B and A loses its wash here; A's late leave then finds B and does
            // nothing.
            m_hovered = destination;
            for (HubNavRow* r : std::as_const(m_rows))
                r->setHovered(r == row);
        });
        // A leave clears the hover only when it still names this row, so an enter of the
        // next row that arrives first is kept.
        connect(row, &HubNavRow::hoverLeft, this, [this, row, destination] {
            if (m_hovered == destination) {
                m_hovered.reset();
                row->setHovered(false);
            }
        });
        return row;
    };

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* mainList = new QWidget;
    mainList->setAutoFillBackground(false);
    auto* mainColumn = new QVBoxLayout(mainList);
    mainColumn->setContentsMargins(12, 8, 12, 12);
    mainColumn->setSpacing(2);
    for (HubDestination d : mainRows)
        mainColumn->addWidget(makeRow(d));
    mainColumn->addStretch(1);
    scroll->setWidget(mainList);
    // QScrollArea::setWidget() turns this property on, so it is switched off again to let the
    // sidebar's own background show through.
    mainList->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_noticeView = new QWidget;
    m_noticeView->setObjectName(QStringLiteral("hub-email-copied"));
    {
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(12, 0, 12 + 4, 6 + 4);
        auto* card = new QWidget;
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        auto* check = new QLabel;
        check->setFixedSize(16, 16);
        // 32 pixels at a ratio of 2 make a 16 by 16 picture in logical units, the size of the
        // label, with detail for dense screens. The painter has its own scope so that it is
        // finished before the pixmap is handed to the label.
        QPixmap tick(32, 32);
        tick.setDevicePixelRatio(2);
        tick.fill(Qt::transparent);
        {
            QPainter p(&tick);
            SymbolGlyphs::draw(p, QStringLiteral("checkmark.circle.fill"), QRectF(0, 0, 16, 16), 13, HubDesignTokens::mint());
        }
        check->setPixmap(tick);
        row->addWidget(check);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new QLabel(QStringLiteral("Support email copied"));
        styleHubLabel(title, 12, QFont::DemiBold, HubDesignTokens::ink());
        texts->addWidget(title);
        m_noticeAddress = new QLabel;
        styleHubLabel(m_noticeAddress, 11, QFont::Normal, HubDesignTokens::ink3());
        texts->addWidget(m_noticeAddress);
        row->addLayout(texts);
        row->addStretch(1);
        hubChunky(card, 10, HubDesignTokens::surface(), 2.5, 4);
        holder->addWidget(card);
        m_noticeView->setLayout(holder);
    }
    m_noticeView->hide();
    column->addWidget(m_noticeView);
    // The notice comes in from the bottom edge, easing out over 0.2 s, and leaves the same way,
    // easing in. The slide is drawn by an effect that is there only while it moves.
    m_noticeSlide = new HubTransition(m_noticeView, std::chrono::milliseconds(200), QEasingCurve::OutQuad);
    m_noticeSlide->setOffCurve(QEasingCurve::InQuad);
    // The cast gives null while no effect is installed, and the step is then skipped;
    // slideNotice() sets the current progress when it installs one.
    m_noticeSlide->onStep = [this](double v) {
        if (auto* slide = dynamic_cast<HubSlideFadeEffect*>(m_noticeView->graphicsEffect()))
            slide->setProgress(v);
    };
    // The effect goes in both directions, but the notice is hidden only after the slide out.
    // Hiding it earlier would cut the movement short.
    m_noticeSlide->onFinished = [this](bool on) {
        m_noticeView->setGraphicsEffect(nullptr);
        m_noticeView->setVisible(on);
    };

    auto* footerList = new QWidget;
    auto* footerColumn = new QVBoxLayout(footerList);
    footerColumn->setContentsMargins(12, 0, 12, 8);
    footerColumn->setSpacing(2);
    for (HubDestination d : footerRows)
        footerColumn->addWidget(makeRow(d));
    column->addWidget(footerList);

    auto* user = new QWidget;
    user->setObjectName(QStringLiteral("hub-user-footer"));
    // A plain QWidget draws the border of a style sheet only with this attribute. The selector by
    // name keeps the line off the labels inside.
    user->setAttribute(Qt::WA_StyledBackground);
    user->setStyleSheet(QStringLiteral("#hub-user-footer { border-top: 1px solid rgba(31, 22, 51, 128); }"));
    auto* userRow = new QHBoxLayout(user);
    userRow->setContentsMargins(16, 14, 16, 14);
    userRow->setSpacing(10);
    m_avatar = new QLabel;
    m_avatar->setObjectName(QStringLiteral("hub-user-initials"));
    m_avatar->setFixedSize(32, 32);
    m_avatar->setAlignment(Qt::AlignCenter);
    styleHubLabel(m_avatar, 11, QFont::DemiBold, Qt::white);
    m_avatar->setStyleSheet(QStringLiteral("QLabel { background: #1F1633; border-radius: 16px; color: white; }"));
    userRow->addWidget(m_avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    m_userName = new QLabel;
    m_userName->setObjectName(QStringLiteral("hub-user-name"));
    styleHubLabel(m_userName, 12, QFont::Medium, HubDesignTokens::ink());
    names->addWidget(m_userName);
    m_computerName = new QLabel;
    m_computerName->setObjectName(QStringLiteral("hub-computer-name"));
    styleHubLabel(m_computerName, 10, QFont::Normal, HubDesignTokens::ink3());
    names->addWidget(m_computerName);
    userRow->addLayout(names, 1);
    column->addWidget(user);

    auto* live = new HubLiveRefresh(this, [this] { refreshBadges(); }, HubLiveRefresh::liveFiguresInterval);
    connect(&session, &HubSession::changed, live, &HubLiveRefresh::request);
    // The rows must exist by now. When the shell selects the same destination for its first page,
    // setSelected() finds nothing to change and no highlight fades.
    setSelection(HubDestination::today);
    refreshBadges();
    refreshFooter();
}

HubSidebarView::~HubSidebarView() = default;

HubNavRow* HubSidebarView::row(HubDestination destination) const
{
    for (HubNavRow* r : m_rows)
        if (r->destination() == destination)
            return r;
    return nullptr;
}

void HubSidebarView::setSelection(HubDestination destination, bool animated)
{
    m_selection = destination;
    // Every row is told, but setSelected() ignores a row whose state stays the same, so only the
    // old and the new row change.
    for (HubNavRow* r : std::as_const(m_rows))
        r->setSelected(r->destination() == destination, animated);
}

void HubSidebarView::rowClicked(HubDestination destination)
{
    if (destination == HubDestination::settings) {
        m_session.post(MurnavelNotification::openSettingsWindow());
        return;
    }
    if (destination == HubDestination::support) {
        showSupportMenu();
        return;
    }
    Q_EMIT selectionRequested(destination);
}

std::optional<QString> HubSidebarView::dashboardBadge(const UsageTodaySnapshot& snapshot)
{
    // The peak speed wins over the word count: a peak of 84 shows "84" whatever the words are.
    // With a peak of 0 the words are shown in short form, and with both at 0 there is no badge.
    if (snapshot.highlights.peakWPM >= 1)
        return QString::number(snapshot.highlights.peakWPM);
    if (snapshot.words >= 1)
        return abbreviatedCount(snapshot.words);
    return std::nullopt;
}

std::optional<QString> HubSidebarView::settingsBadge(bool accessibilityTrusted)
{
    if (accessibilityTrusted)
        return std::nullopt;
    return QStringLiteral("!");
}

QColor HubSidebarView::badgeColour(BadgeStyle style)
{
    return style == BadgeStyle::rose ? HubDesignTokens::rose() : HubDesignTokens::violet();
}

void HubSidebarView::refreshBadges()
{
    if (HubNavRow* r = row(HubDestination::today))
        r->setBadge(dashboardBadge(m_session.usage().todaySnapshot()), badgeColour(BadgeStyle::violet));
    if (HubNavRow* r = row(HubDestination::settings))
        r->setBadge(settingsBadge(m_session.accessibilityTrusted()), badgeColour(BadgeStyle::rose));
}

QString HubSidebarView::displayedUserName(const QString& fullName)
{
    return fullName.isEmpty() ? QStringLiteral("Murnavel user") : fullName;
}

QString HubSidebarView::displayedComputerName(const QString& computerName)
{
    return computerName.isEmpty() ? QStringLiteral("Computer") : computerName;
}

QString HubSidebarView::userInitials(const QString& fullName)
{
    const QString name = displayedUserName(fullName);
    QString letters;
    int taken = 0;
    // Takes the first character of at most two words: "first middle last" gives "FM". An empty
    // name has already become "Murnavel user", so it gives "MU"; a name of spaces only has no
    // pieces and ends as "MV". Cutting at a grapheme boundary keeps a letter together with its
    // combining accent, and a piece without a boundary is taken whole. Upper-casing can add
    // letters, as "ß" becomes "SS".
    for (const QString& piece : name.split(u' ', Qt::SkipEmptyParts)) {
        if (taken == 2)
            break;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
        const qsizetype end = graphemes.toNextBoundary();
        letters += piece.left(end > 0 ? end : piece.size());
        ++taken;
    }
    letters = letters.toUpper();
    return letters.isEmpty() ? QStringLiteral("MV") : letters;
}

void HubSidebarView::refreshFooter()
{
    const UserIdentity& identity = platform::service<UserIdentity>();
    const QString fullName = identity.fullUserName();
    m_avatar->setText(userInitials(fullName));
    m_userName->setText(displayedUserName(fullName));
    m_computerName->setText(displayedComputerName(identity.computerName()));
}

void HubSidebarView::showEvent(QShowEvent* event)
{
    // Names and badges are read again at each show, so changes made while the sidebar was hidden
    // appear.
    QWidget::showEvent(event);
    refreshFooter();
    refreshBadges();
}

QMenu* HubSidebarView::buildSupportMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("hub-support-menu"));
    menu->addAction(QStringLiteral("Report a bug…"), this, [this] { openReport(QStringLiteral("bug")); });
    menu->addAction(QStringLiteral("Request a feature…"), this, [this] { openReport(QStringLiteral("feature")); });
    menu->addAction(QStringLiteral("Give feedback…"), this,
                    [this] { m_session.post(MurnavelNotification::openFeedback()); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy support email"), this, &HubSidebarView::copySupportEmail);
    return menu;
}

void HubSidebarView::showSupportMenu()
{
    QMenu* menu = buildSupportMenu(this);
    // Each click builds a new menu, which would otherwise live on as a child of the sidebar after
    // closing. popup() returns at once, so the menu has to delete itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void HubSidebarView::openReport(const QString& kind)
{
    m_session.post(MurnavelNotification::openBugReport(), {{MurnavelNotification::kindKey.toString(), kind}});
}

void HubSidebarView::copySupportEmail()
{
    const QString address = AccountSettings::supportEmail();
    Pasteboard& pasteboard = platform::service<Pasteboard>();
    pasteboard.writeItems({PasteboardItem::fromText(address)});

    // Each copy gets its own id, and its timer may hide the notice only while that id is current.
    // After a second copy halfway through the first one's time, the first timer finds another id
    // and does nothing, so the notice stays for the full time after the second.
    const QUuid id = QUuid::createUuid();
    m_emailCopiedNotice = id;
    m_noticeAddress->setText(address);
    m_noticeView->setAccessibleName(QStringLiteral("Support email copied: ") + address);
    slideNotice(true);
    // Qt 6.4 has no announcement call: an alert on the notice is what screen readers speak.
    QAccessibleEvent alert(m_noticeView, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    platform::service<Clock>().singleShot(noticeDuration, this, [this, id] { hideNotice(id); });
}

void HubSidebarView::hideNotice(const QUuid& id)
{
    if (m_emailCopiedNotice != id)
        return;
    m_emailCopiedNotice.reset();
    slideNotice(false);
}

void HubSidebarView::slideNotice(bool in)
{
    // The widget is hidden at rest, so it must be shown before it can slide in. On the way out it
    // stays visible until onFinished hides it.
    if (in)
        m_noticeView->show();
    m_noticeSlide->setOnWhereSeen(in);
    // An effect is needed only while something moves; if the transition isn't running, the notice
    // is drawn directly. A turn in mid-slide finds the effect already there and keeps it. A new
    // one gets the current progress before it is installed, so the notice isn't painted once in
    // the wrong place.
    if (m_noticeSlide->isRunning() && !m_noticeView->graphicsEffect()) {
        auto* slide = new HubSlideFadeEffect(m_noticeView);
        slide->setProgress(m_noticeSlide->value());
        m_noticeView->setGraphicsEffect(slide);
    }
}

void HubSidebarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), HubDesignTokens::sidebarGlass());
    // The line lies along the right edge, inside the margin that the column leaves free.
    p.fillRect(QRectF(sidebarWidth - 2.5, 0, 2.5, height()), HubDesignTokens::border());
}
