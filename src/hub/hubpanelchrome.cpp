/*
 * Frames a page in one of two ways. Without scrolling, the page goes straight into the outer
 * layout and m_scrollArea stays null. With scrolling, it sits in a padded content widget that the
 * scroll area owns.
 */
#include "hub/hubpanelchrome.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

HubPanelChrome::HubPanelChrome(HubDestination destination, bool scrollContent, QWidget* page, QWidget* parent)
    : QWidget(parent), m_destination(destination), m_page(page)
{
    setObjectName(QStringLiteral("hub-chrome-") + HubDestinations::rawValue(destination));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!scrollContent) {
        outer->addWidget(page);
        return;
    }
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("hub-page-scroll"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width; otherwise it would keep its own size.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    page->setMaximumWidth(maxPageWidth);
    page->setSizePolicy(QSizePolicy::Expanding, page->sizePolicy().verticalPolicy());
    // The page takes the width first, up to its maximum: a 1200 wide viewport leaves 1152 inside
    // the padding, so 232 stay empty.
    row->addWidget(page, 1);
    // Beyond 920 the page stays at the leading edge and the rest stays empty.
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch(1);
    m_scrollArea->setWidget(content);
    // setWidget() turns the content's background on; the canvas behind must show through.
    content->setAutoFillBackground(false);
    outer->addWidget(m_scrollArea);
}
