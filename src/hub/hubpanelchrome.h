#pragma once

#include "hub/hubdestination.h"

#include <QWidget>

class QScrollArea;

// The frame of every hub page. Scrolling: a vertical scroll view whose content is the page
// padded by 24 on every edge, at most 920 wide, at the leading edge. Not scrolling: the page
// fills the frame from its top-leading corner and scrolls itself. Draws nothing of its own.
class HubPanelChrome : public QWidget
{
    Q_OBJECT
public:
    static constexpr int padding = 24;
    static constexpr int maxPageWidth = 920;

    HubPanelChrome(HubDestination destination, bool scrollContent, QWidget* page, QWidget* parent = nullptr);

    [[nodiscard]] HubDestination destination() const { return m_destination; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    // The scroll view of a scrolling frame; none otherwise.
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scrollArea; }

private:
    HubDestination m_destination;
    QWidget* m_page;
    QScrollArea* m_scrollArea = nullptr;
};
