/*
 * Provides the hub's basic surfaces: the padded card, the titled panel built on it, the window
 * background, the divider and the large title text. Colours come from HubDesignTokens and text
 * styling from styleHubLabel, so the look is set there and not here. A panel is a HubCard whose
 * layout is adjusted after construction and then filled with a header and the caller's content.
 */
#include "hub/kit/hubsurfaces.h"

#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

HubCard::HubCard(double padding, QWidget* parent) : QWidget(parent)
{
    // Layout margins are whole pixels, so a fractional padding is rounded.
    const int p = qRound(padding);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(p, p, p, p);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hubChunky(this, 16, HubDesignTokens::surface(), 2.5, 5);
}

void HubCard::addContent(QWidget* widget)
{
    m_layout->addWidget(widget);
}

// The returned row has no parent: the caller owns it until it is added to a layout, as hubPanel
// does.
QWidget* hubPanelHeader(const QString& title, const std::optional<QString>& trailing)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("hub-panel-title"));
    styleHubLabel(titleLabel, 14, QFont::DemiBold, HubDesignTokens::ink(), HubFontDesign::rounded);
    row->addWidget(titleLabel);
    row->addStretch(1);
    if (trailing) {
        auto* trailingLabel = new QLabel(*trailing);
        trailingLabel->setObjectName(QStringLiteral("hub-panel-trailing"));
        styleHubLabel(trailingLabel, 10, QFont::Normal, HubDesignTokens::ink3(), HubFontDesign::monospaced);
        row->addWidget(trailingLabel);
    }
    return header;
}

// The card becomes the parent of `content` when it is added. Clearing the alignment undoes the
// top-left packing of the HubCard constructor, so the layout spans the card's inner area.
HubCard* hubPanel(const QString& title, const std::optional<QString>& trailing, QWidget* content, QWidget* parent)
{
    auto* card = new HubCard(18, parent);
    card->setAccessibleName(title);
    card->contentLayout()->setSpacing(14);
    card->contentLayout()->setAlignment(Qt::Alignment());
    card->addContent(hubPanelHeader(title, trailing));
    card->addContent(content);
    return card;
}

HubAmbientBackground::HubAmbientBackground(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to erase the background before painting, so paintEvent must cover the whole
    // rectangle with an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HubAmbientBackground::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), HubDesignTokens::canvas());
}

HubDivider::HubDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HubDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A QRectF is needed to carry the fractional lineHeight.
    painter.fillRect(QRectF(0, 0, width(), lineHeight), HubDesignTokens::borderLight());
}

HubGradientText::HubGradientText(const QString& text, double size, QWidget* parent) : QLabel(text, parent)
{
    styleHubLabel(this, size, QFont::Bold, HubDesignTokens::ink(), HubFontDesign::rounded);
}
