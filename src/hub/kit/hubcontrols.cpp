/*
 * Builds the hub's settings controls: help popup, setting row, group card, switch and two raised
 * buttons. The cards and raised buttons leave fill, outline and shadow to a HubChunkyEffect, so
 * their own painting adds at most text, and pressing changes only the effect's depth. The switch
 * paints itself from two sources: the checked state picks the track colour at once, while an
 * animated knob value follows behind. A setting row ties the pieces together by lending its title
 * as accessible name to its help button and to a trailing control that has none.
 */
#include "hub/kit/hubcontrols.h"

#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/symbolglyphs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

// --- HubHelpButton -------------------------------------------------------------------------

namespace {

// The popup tells its button when it closes (a click elsewhere closes a Qt::Popup).
class HelpPopover : public QFrame
{
public:
    // The text is fixed here for the popup's lifetime. Label and frame both have fixed widths (300
    // and 300 + 2 * 14 = 328), so only the height depends on how the text wraps.
    HelpPopover(const QString& text, QWidget* owner) : QFrame(owner, Qt::Popup)
    {
        setObjectName(QStringLiteral("hub-help-popover"));
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, HubDesignTokens::surface());
        setPalette(palette);
        setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(this);
        const int pad = HubHelpButton::popoverPadding;
        layout->setContentsMargins(pad, pad, pad, pad);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("hub-help-text"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFixedWidth(HubHelpButton::popoverTextWidth);
        styleHubLabel(label, 12, QFont::Normal, HubDesignTokens::ink2());
        layout->addWidget(label);
        setFixedWidth(HubHelpButton::popoverTextWidth + 2 * pad);
    }
};

} // namespace

HubHelpButton::HubHelpButton(const QString& text, QWidget* parent) : QAbstractButton(parent), m_text(text)
{
    setObjectName(QStringLiteral("hub-help"));
    setAccessibleName(QStringLiteral("Help"));
    setAccessibleDescription(text);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &HubHelpButton::toggleShowing);
}

HubHelpButton::~HubHelpButton() = default;

// An unchanged text returns early and leaves an open popup alone. Otherwise the popup is deleted,
// since its label was filled at construction, and the next press builds one with the new text.
void HubHelpButton::setHelpText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleDescription(text);
    delete m_popover;
    m_popover = nullptr;
}

// A closed popup is kept hidden for the next press, so the pointer alone does not tell whether it
// shows.
bool HubHelpButton::isShowing() const
{
    return m_popover && m_popover->isVisible();
}

QSize HubHelpButton::sizeHint() const
{
    return {16, 16};
}

void HubHelpButton::toggleShowing()
{
    if (isShowing()) {
        m_popover->hide();
        return;
    }
    if (!m_popover)
        m_popover = new HelpPopover(m_text, this);
    // The size must be settled before the move below, which computes the position from the popup's
    // width and height.
    m_popover->adjustSize();
    // Above the button, its arrow edge at the bottom, centred on it.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // With a popup 328 wide the left edge lies 164 left of the button's centre; the 4 is the gap
    // above the button.
    m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() - m_popover->height() - 4);
    m_popover->show();
}

void HubHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    SymbolGlyphs::draw(painter, QStringLiteral("questionmark.circle"), rect(), 12, HubDesignTokens::ink3(), false);
}

// --- HubSettingRow ---------------------------------------------------------------------------

HubSettingRow::HubSettingRow(const QString& title, const std::optional<QString>& description,
                             const std::optional<QString>& helpText, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_trailing(trailing)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 14, 0, 14);
    outer->setSpacing(0);

    auto* texts = new QHBoxLayout;
    texts->setSpacing(6);
    texts->setAlignment(Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("hub-setting-title"));
    styleHubLabel(m_title, 13, QFont::DemiBold, HubDesignTokens::ink());
    column->addWidget(m_title);
    if (description) {
        m_description = new QLabel(*description, this);
        m_description->setObjectName(QStringLiteral("hub-setting-description"));
        m_description->setWordWrap(true);
        styleHubLabel(m_description, 11, QFont::Normal, HubDesignTokens::ink3());
        column->addWidget(m_description);
    }
    // The text column takes the spare width, which keeps the help button at the right of the text
    // area.
    texts->addLayout(column, 1);
    if (helpText) {
        m_help = new HubHelpButton(*helpText, this);
        // Replaces the button's plain "Help", so that several rows' help buttons can be told apart
        // by name.
        m_help->setAccessibleName(QStringLiteral("Help: ") + title);
        auto* helpColumn = new QVBoxLayout;
        helpColumn->setContentsMargins(0, 1, 0, 0);
        helpColumn->addWidget(m_help);
        // The stretch takes the height left by a long description and holds the button level with
        // the title.
        helpColumn->addStretch(1);
        texts->addLayout(helpColumn);
    }
    outer->addLayout(texts, 1);
    outer->addSpacing(8);
    if (trailing) {
        trailing->setParent(this);
        // A name the caller has set wins; otherwise the title serves, which a HubToggle needs
        // because it draws no label.
        if (trailing->accessibleName().isEmpty())
            trailing->setAccessibleName(title);
        outer->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// --- HubSettingsGroup, HubGroupLabel -----------------------------------------------------------

HubSettingsGroup::HubSettingsGroup(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(18, 0, 18, 0);
    m_layout->setSpacing(0);
    // The shadow of 4 falls outside the card's rectangle, so the layout around the card has to
    // leave that room.
    hubChunky(this, 14, HubDesignTokens::settingsGroupFill(), 2.5, 4);
}

void HubSettingsGroup::addRow(QWidget* row)
{
    m_layout->addWidget(row);
}

HubGroupLabel::HubGroupLabel(const QString& title, QWidget* parent) : QLabel(title, parent)
{
    styleHubLabel(this, 13, QFont::DemiBold, HubDesignTokens::ink());
    setContentsMargins(0, 6, 0, 2);
}

// --- HubToggle -------------------------------------------------------------------------------

namespace {

// Presents a HubToggle to assistive technologies. It keeps no state of its own: value and checked
// flag are read from the widget at each query, so they cannot fall behind it.
class HubToggleAccessible : public QAccessibleWidget
{
public:
    explicit HubToggleAccessible(HubToggle* toggle) : QAccessibleWidget(toggle, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return toggle()->isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    // Both actions go through click(), so they take the same path as a mouse click, emit the same
    // signals, and do nothing on a disabled toggle.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            toggle()->click();
    }

private:
    HubToggle* toggle() const { return static_cast<HubToggle*>(widget()); }
};

// Qt offers the factory class names of all kinds of objects; null means "not mine" and lets Qt go
// on looking.
QAccessibleInterface* hubToggleAccessibleFactory(const QString& className, QObject* object)
{
    if (className == u"HubToggle" && object && object->isWidgetType())
        return new HubToggleAccessible(static_cast<HubToggle*>(object));
    return nullptr;
}

} // namespace

HubToggle::HubToggle(QWidget* parent) : QAbstractButton(parent)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first toggle and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hubToggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setCheckable(true);
    setFixedSize(trackWidth, trackHeight);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_knob = v.toDouble();
        update();
    });
    // The signal comes after the checked state has changed, which animateKnob() relies on when it
    // reads isChecked(). It also comes for setChecked() from code, so the knob and the
    // accessibility event follow those changes too, but not a call that leaves the state as it
    // was.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        animateKnob();
        QAccessibleValueChangeEvent event(this, on ? QStringLiteral("On") : QStringLiteral("Off"));
        QAccessible::updateAccessibility(&event);
    });
}

// Moves the knob towards the end that matches the checked state. The slide starts from the knob's
// present position, so flipping back halfway, at 0.5 say, returns from there without a jump. A
// toggle that is not visible takes the end position at once, so it does not slide when its page
// first appears.
void HubToggle::animateKnob()
{
    m_animation->stop();
    const double target = isChecked() ? 1.0 : 0.0;
    if (!isVisible()) {
        m_knob = target;
        update();
        return;
    }
    m_animation->setStartValue(m_knob);
    m_animation->setEndValue(target);
    m_animation->start();
}

void HubToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, trackWidth, trackHeight);
    const QColor trackFill = isChecked() ? HubDesignTokens::pop() : HubDesignTokens::toggleOffTrack();
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    painter.setPen(QPen(HubDesignTokens::ink(), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1, half the pen's width, so that the outline stays inside the widget and is not
    // clipped.
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), trackHeight / 2.0 - 1, trackHeight / 2.0 - 1);
    // The knob (20 across, padded 3) travels from the left end to the right end.
    const double x = 3 + m_knob * (trackWidth - trackHeight);
    // The travel is 44 - 26 = 18, so x runs from 3 to 21. The ellipse is 18 across and the pen, 2
    // wide, adds 1 all round: the knob covers 3 to 23 when off and 21 to 41 when on, leaving 3 at
    // either end.
    const QRectF knob(x + 1, 4, 18, 18);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

// --- HubPillButton -----------------------------------------------------------------------------

HubPillButton::HubPillButton(const QString& text, HubPillKind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setObjectName(QStringLiteral("hub-pill-") + text);
    setFont(hubFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    HubChunkyStyle style;
    style.capsule = true;
    style.fill = kind == HubPillKind::primary ? HubDesignTokens::ink() : HubDesignTokens::settingsPillFill();
    style.shadow = kind == HubPillKind::primary ? HubDesignTokens::pop() : HubDesignTokens::ink();
    style.line = 2;
    style.depth = shadowOffset;
    m_surface = new HubChunkyEffect(style, this);
    setGraphicsEffect(m_surface);
    // Only the effect's depth changes, so the layout is not disturbed; at depth 0 the effect draws
    // no shadow.
    connect(this, &QAbstractButton::pressed, this, [this] { m_surface->setDepth(0); });
    connect(this, &QAbstractButton::released, this, [this] { m_surface->setDepth(shadowOffset); });
}

// Leaves 14 at each side of the text and 7 above and below. The size policy is fixed, so this is
// the size a layout gives the pill.
QSize HubPillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 14};
}

// Draws the text alone; the effect puts the fill behind it and the outline over it.
void HubPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_kind == HubPillKind::primary ? QColor(Qt::white) : HubDesignTokens::ink());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- HubChunkyCardButton -----------------------------------------------------------------------

HubChunkyCardButton::HubChunkyCardButton(const QColor& fill, double radius, double depth, QWidget* parent)
    : QAbstractButton(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    HubChunkyStyle style;
    style.radius = radius;
    style.fill = fill;
    style.line = 2.5;
    style.depth = depth;
    m_surface = new HubChunkyEffect(style, this);
    setGraphicsEffect(m_surface);
    connect(this, &QAbstractButton::pressed, this, [this] { m_surface->setDepth(0); });
    // The depth is captured by value, because pressing has overwritten the one in the effect's
    // style with 0.
    connect(this, &QAbstractButton::released, this, [this, depth] { m_surface->setDepth(depth); });
}

// Makes the widget and its children invisible to the mouse, so a click on them lands on the card.
// Use this for content that would otherwise take clicks itself; adding to contentLayout() directly
// does not set the attribute.
void HubChunkyCardButton::addContent(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(widget);
}

QSize HubChunkyCardButton::sizeHint() const
{
    return m_layout->sizeHint();
}

QSize HubChunkyCardButton::minimumSizeHint() const
{
    return m_layout->minimumSize();
}

// QAbstractButton leaves paintEvent pure virtual, so an override is required. It has nothing to
// draw: the content widgets paint themselves and the effect paints the card.
void HubChunkyCardButton::paintEvent(QPaintEvent*)
{
}
