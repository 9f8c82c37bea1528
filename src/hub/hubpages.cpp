/*
 * Turns a destination into a page widget through a table of factories. standard() registers only
 * the Dashboard, and set() adds or replaces others. A missing entry, an empty function and a null
 * result lead to the same placeholder card.
 */
#include "hub/hubpages.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubsurfaces.h"
#include "hub/todaydashboardview.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* unavailablePage(HubDestination destination)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QLabel(QStringLiteral("This page is not part of this version of Murnavel yet."));
    body->setWordWrap(true);
    styleHubLabel(body, 12, QFont::Normal, HubDesignTokens::ink2());
    layout->addWidget(hubPanel(HubDestinations::title(destination), std::nullopt, body));
    layout->addStretch(1);
    return page;
}

} // namespace

HubPageTable HubPageTable::standard()
{
    HubPageTable table;
    table.set(HubDestination::today, [](const HubPageContext& context) { return new TodayDashboardView(context.session); });
    return table;
}

QWidget* HubPageTable::build(HubDestination destination, const HubPageContext& context) const
{
    const auto it = m_factories.find(destination);
    // The function is tested before the call because calling an empty std::function throws.
    QWidget* page = it != m_factories.end() && it->second ? it->second(context) : nullptr;
    if (!page)
        page = unavailablePage(destination);
    // A page that named itself keeps its name; otherwise history becomes "hub-page-history".
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("hub-page-") + HubDestinations::rawValue(destination));
    return page;
}

bool HubPageTable::scrolls(HubDestination destination)
{
    return destination != HubDestination::settings;
}
