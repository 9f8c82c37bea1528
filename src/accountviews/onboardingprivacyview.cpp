/*
 * Lays the card out from top to bottom in the constructor. Small helpers make the labels, the
 * columns and the statement rows, and the body labels are gathered in m_bodies as they are made.
 * The user's choices leave through the callables in m_args, which the view keeps for as long as it
 * lives. Painting has two parts: paintEvent fills the rounded background, and the graphics effect
 * draws a cached shadow beneath the finished card, child widgets included.
 */
#include "accountviews/onboardingprivacyview.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "keyboard/symbolglyphs.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Qt's blur, exported by QtWidgets for its own effects; the drop shadow below blurs with it
// as Qt's drop shadow does.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

namespace {

constexpr double cornerRadius = 16;
// The card is 480 wide, so 28 at either side leaves 424 for the content.
constexpr int padding = 28;

// A symbol in the tint on a circle of the tint at 0.14 opacity.
class TintedSymbol : public QWidget
{
public:
    TintedSymbol(const QString& name, const QColor& tint, QWidget* parent = nullptr)
        : QWidget(parent), m_name(name), m_tint(tint)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor soft = m_tint;
        soft.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawEllipse(QRectF(rect()));
        // An inset of 4 at each side leaves 14 of the 22 for a glyph of size 13.
        SymbolGlyphs::draw(p, m_name, QRectF(rect()).adjusted(4, 4, -4, -4), 13, m_tint);
    }

private:
    QString m_name;
    QColor m_tint;
};

// Qt's drop shadow, blurred once per size of the card: Qt's own renders the card into a pixmap
// and blurs it on every paint, and the hub under the overlay repaints while the user types.
// The card is opaque and keeps its shape, so the shadow depends on its size alone.
class CardShadow : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

protected:
    void draw(QPainter* painter) override
    {
        // The image is rebuilt when this size changes or none is cached yet. Blur radius, offset
        // and colour aren't compared, so they have to be set before the first paint, as the
        // constructor does.
        const QSize size = sourceBoundingRect(Qt::LogicalCoordinates).size().toSize();
        if (m_shadow.isNull() || size != m_size) {
            QPoint origin;
            // The padding widens the pixmap from the card to the effect's whole bounding
            // rectangle, which gives the blur and the offset room beyond the card's edge. origin
            // receives the place of the pixmap's top left corner, where the shadow is drawn later.
            const QPixmap card = sourcePixmap(Qt::LogicalCoordinates, &origin, PadToEffectiveBoundingRect);
            // Without a pixmap this paint draws nothing and leaves the cache as it was, so the
            // next paint tries again.
            if (card.isNull())
                return;
            m_size = size;
            m_origin = origin;
            m_shadow = shadowOf(card);
        }
        // The shadow goes first, so that the card covers all of it but the part that sticks out.
        painter->drawImage(m_origin, m_shadow);
        drawSource(painter);
    }

private:
    // Makes the shadow in three passes: the card is copied at the shadow's offset, blurred into a
    // second image, and the blurred coverage is filled with the shadow colour.
    [[nodiscard]] QImage shadowOf(const QPixmap& card) const
    {
        QImage moved(card.size(), QImage::Format_ARGB32_Premultiplied);
        // The image is sized in device pixels, while its painter works in logical units once the
        // ratio is set. At a ratio of 2 the offset of 20 moves the card by 40 pixels.
        moved.setDevicePixelRatio(card.devicePixelRatio());
        moved.fill(0);
        QPainter mover(&moved);
        mover.setCompositionMode(QPainter::CompositionMode_Source);
        mover.drawPixmap(offset(), card);
        // Painting on the image has to end before the blur works on it.
        mover.end();
        QImage shadow(card.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(card.devicePixelRatio());
        shadow.fill(0);
        QPainter blur(&shadow);
        // Blurring the alpha alone is enough, as the colour is put in afterwards.
        qt_blurImage(&blur, moved, blurRadius(), false, true);
        // An image takes one active painter at a time, so this one ends before the next begins.
        blur.end();
        QPainter tint(&shadow);
        // SourceIn keeps the blurred alpha and multiplies the colour's own into it: full coverage
        // ends at the colour's 0.28, half coverage at 0.14, and clear pixels stay clear.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shadow.rect(), color());
        return shadow;
    }

    QSize m_size;
    QPoint m_origin;
    QImage m_shadow;
};

// The plain text format keeps Qt from reading markup into the text. The label has no parent until
// a layout inside a widget takes it in.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour, const QString& name)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAccessibleName(text);
    styleHubLabel(l, size, weight, colour);
    return l;
}

// The layout comes without a parent, so the caller has to add it to another one, which then owns
// it.
QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

OnboardingPrivacyView::OnboardingPrivacyView(HubPrivacyCardArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("privacy-card"));
    setAccessibleName(QStringLiteral("Before you start"));
    setFixedWidth(cardWidth);
    auto* shadow = new CardShadow(this);
    shadow->setBlurRadius(40);
    shadow->setOffset(0, 20);
    // 0.28 of 255 is 71.4, which rounds to an alpha of 71.
    shadow->setColor(QColor(0, 0, 0, qRound(0.28 * 255)));
    // The widget owns the effect and holds one at a time; setting another would delete this one.
    setGraphicsEffect(shadow);

    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(padding, padding, padding, padding);
    card->setSpacing(22);

    QVBoxLayout* heading = column(6);
    QLabel* title = label(QStringLiteral("Before you start"), 22, QFont::DemiBold, HubDesignTokens::ink(),
                          QStringLiteral("privacy-card-title"));
    // Starting from the label's own font keeps the size and weight given above and changes the
    // family alone. The style hint guides Qt to a serif face when neither family is installed.
    QFont serif = title->font();
    serif.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    serif.setStyleHint(QFont::Serif);
    title->setFont(serif);
    heading->addWidget(title);
    heading->addWidget(label(QStringLiteral("Here's exactly what Murnavel does with your data."), 13, QFont::Normal,
                             HubDesignTokens::ink2(), QStringLiteral("privacy-card-subtitle")));
    card->addLayout(heading);

    QVBoxLayout* statements = column(14);
    statements->addWidget(row(QStringLiteral("laptopcomputer"), HubDesignTokens::mint(),
                              QStringLiteral("Typing & Predictions stay on this computer"),
                              QStringLiteral("Read in memory to power suggestions, never uploaded.")));
    statements->addWidget(row(QStringLiteral("waveform"), HubDesignTokens::violet(),
                              QStringLiteral("Dictation audio leaves your computer to transcribe"),
                              QStringLiteral("Handled by our transcription service by default.")));
    statements->addWidget(row(QStringLiteral("sparkles"), HubDesignTokens::coral(),
                              QStringLiteral("AI polish & rewrites leave your computer to process"),
                              QStringLiteral("Routed through our proxy and auto-deleted within 30 days. Never used to train models.")));
    statements->addWidget(row(QStringLiteral("trash"), HubDesignTokens::rose(),
                              QStringLiteral("You can erase everything, anytime"),
                              QStringLiteral("One button in Settings \u2192 Privacy clears everything local.")));
    card->addLayout(statements);

    if (m_args.sendCrashReports) {
        auto* optIn = new QHBoxLayout;
        optIn->setContentsMargins(0, 0, 0, 0);
        optIn->setSpacing(8);
        m_crashReports = new QCheckBox;
        m_crashReports->setObjectName(QStringLiteral("privacy-card-crash-reports"));
        m_crashReports->setAccessibleName(QStringLiteral("Send crash reports"));
        // The current value is put in before toggled is connected, so building the card doesn't
        // write it back through the binding.
        m_crashReports->setChecked(m_args.sendCrashReports->get());
        connect(m_crashReports, &QCheckBox::toggled, this, [this](bool on) { m_args.sendCrashReports->set(on); });
        optIn->addWidget(m_crashReports, 0, Qt::AlignTop);
        QVBoxLayout* texts = column(2);
        texts->addWidget(label(QStringLiteral("Send crash reports"), 12, QFont::DemiBold, HubDesignTokens::ink(),
                               QStringLiteral("privacy-card-crash-title")));
        QLabel* body = label(QStringLiteral("If Murnavel crashes, send the crash log so it can be fixed. Never what you "
                                            "type or dictate. Change anytime in Settings \u2192 Privacy."),
                             11.5, QFont::Normal, HubDesignTokens::ink2(), QStringLiteral("privacy-card-crash-body"));
        m_bodies.append(body);
        texts->addWidget(body);
        optIn->addLayout(texts, 1);
        card->addLayout(optIn);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_privacySettings = new QPushButton(QStringLiteral("Review privacy settings\u2026"));
    m_privacySettings->setObjectName(QStringLiteral("privacy-card-review"));
    m_privacySettings->setAccessibleName(m_privacySettings->text());
    m_privacySettings->setFlat(true);
    m_privacySettings->setAutoDefault(false);
    m_privacySettings->setCursor(Qt::PointingHandCursor);
    m_privacySettings->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 4px 0; }")
                                         .arg(HubDesignTokens::violet().name()));
    connect(m_privacySettings, &QPushButton::clicked, this, [this] {
        // The action may be unset, and the click then does nothing.
        if (m_args.onOpenPrivacySettings)
            m_args.onOpenPrivacySettings();
    });
    buttons->addWidget(m_privacySettings);
    buttons->addStretch(1);
    m_continue = new QPushButton(QStringLiteral("Got it"));
    m_continue->setObjectName(QStringLiteral("privacy-card-continue"));
    m_continue->setAccessibleName(m_continue->text());
    // The default role has effect only inside a QDialog; elsewhere the shortcuts below bring
    // Return to this button.
    m_continue->setDefault(true);
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px;"
                                             " padding: 6px 16px; font-weight: 600; }"
                                             "QPushButton:pressed { background: %2; }")
                                  .arg(HubDesignTokens::violet().name(), HubDesignTokens::violet().darker(120).name()));
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_args.onContinue)
            m_args.onContinue();
    });
    buttons->addWidget(m_continue);
    card->addLayout(buttons);

    // Return is the default action wherever the focus is in the card, never the link.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Return is the main key and Enter the one on the keypad, so each needs its own shortcut.
        // click() takes the same path as the mouse, through the clicked handler above.
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_continue, &QPushButton::click);
    }
    // The card itself can take the focus, so a click on its empty area keeps the focus inside and
    // the shortcuts active.
    setFocusPolicy(Qt::StrongFocus);
    m_continue->setFocus();
}

// Makes one statement, a symbol beside a title over its body. Each call also adds the body label
// to m_bodies, so a row deleted before the card would leave a dangling pointer there.
QWidget* OnboardingPrivacyView::row(const QString& icon, const QColor& tint, const QString& title, const QString& body)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TintedSymbol(icon, tint), 0, Qt::AlignTop);
    QVBoxLayout* texts = column(3);
    texts->addWidget(label(title, 12, QFont::DemiBold, HubDesignTokens::ink(), QStringLiteral("privacy-card-row-title")));
    QLabel* bodyLabel = label(body, 11.5, QFont::Normal, HubDesignTokens::ink2(), QStringLiteral("privacy-card-row-body"));
    m_bodies.append(bodyLabel);
    texts->addWidget(bodyLabel);
    // Of the card's 424 the symbol takes 22 and the gap 12, which leaves 390 for the texts to wrap
    // in.
    layout->addLayout(texts, 1);
    return widget;
}

void OnboardingPrivacyView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corners outside the path stay unpainted, and as the shadow is made from the painted
    // card, it gets the same rounding.
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, HubDesignTokens::canvas());
}
