/*
 * Fills the inspector column with the sections that suit the model's selection. Each change of the
 * model leads to follow(), which works out a content kind and an id, then either refreshes the
 * present sections or clears them and builds others. Showing the column also starts a listing of
 * shortcut names; the result stays in m_shortcutNames, so it reaches both the present action
 * section and those built later.
 */
#include "paneleditor/panelinspectorview.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/alwaysshownscroller.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/keyactionsection.h"
#include "paneleditor/keylooksection.h"
#include "paneleditor/panelarrangesection.h"
#include "paneleditor/panelsettingssection.h"
#include "panels/paneleditormodel.h"
#include "panels/shortcutrunner.h"
#include "platform/service.h"
#include "platform/toolrunner.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Without an installed runner, tools stays null, which turns the shortcut listing off.
PanelInspectorView::Services defaultServices()
{
    PanelInspectorView::Services services;
    if (platform::isInstalled<ToolRunner>())
        services.tools = &platform::service<ToolRunner>();
    return services;
}

// The null test comes first because the runner is dereferenced right after it.
bool canRunShortcuts(const PanelInspectorView::Services& services)
{
    return services.tools && ShortcutRunner::isAvailable(*services.tools, services.shortcuts.tool);
}

} // namespace

PanelInspectorView::PanelInspectorView(PanelEditorModel& model, QWidget* parent)
    : PanelInspectorView(model, defaultServices(), parent)
{
}

PanelInspectorView::PanelInspectorView(PanelEditorModel& model, Services services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(std::move(services))
{
    setObjectName(QStringLiteral("panel-editor-inspector"));
    setAccessibleName(QStringLiteral("Inspector"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, HubDesignTokens::surface());
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroller = new AlwaysShownScroller(this);
    auto* body = new QWidget;
    body->setAutoFillBackground(true);
    body->setPalette(palette);
    m_stack = new QVBoxLayout(body);
    m_stack->setContentsMargins(16, 16, 16, 16);
    m_stack->setSpacing(18);
    // The stretch stays last and takes up the spare height, so sections inserted before it sit at
    // the top.
    m_stack->addStretch(1);
    m_scroller->setWidget(body);
    outer->addWidget(m_scroller);

    // The default has to be in place before the first follow(), which passes the layout source on
    // to a key's action section.
    if (!m_services.layout)
        m_services.layout = [] { return PanelKeyCatalog::currentLayout(); };
    connect(&m_model, &PanelEditorModel::changed, this, &PanelInspectorView::follow);
    // The signal tells only of later changes, so the first content is built by hand.
    follow();
}

PanelInspectorView::~PanelInspectorView() = default;

void PanelInspectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A listing that is still running is not started twice. The second test also guarantees that
    // tools is not null where it is dereferenced below.
    if (m_listing || !canRunShortcuts(m_services))
        return;
    m_listing = std::make_unique<ShortcutNames>(*m_services.tools, m_services.shortcuts, [this](QStringList names) {
        m_shortcutNames = std::move(names);
        // The action section may be absent when the names arrive; the next one built gets them
        // from m_shortcutNames.
        if (m_action)
            m_action->setShortcutNames(m_shortcutNames);
        // Ended; the object goes on the next turn, not inside its own callback.
        if (auto* listing = m_listing.release())
            listing->deleteLater();
    });
}

void PanelInspectorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A listing still running belongs to this showing of the column.
    m_listing.reset();
}

void PanelInspectorView::clearContent()
{
    // The control that asked for the change may be inside what goes, so it goes on the next turn.
    for (QWidget* widget : std::as_const(m_shown)) {
        // Deletion waits for the event loop, so the widget is hidden now to keep old and new
        // sections from showing together.
        widget->hide();
        widget->deleteLater();
    }
    m_shown.clear();
    // These pointers would stay set until the deferred deletion, and follow() would go on
    // refreshing sections that are on their way out.
    m_action = nullptr;
    m_look = nullptr;
    m_arrange = nullptr;
    m_settings = nullptr;
}

void PanelInspectorView::follow()
{
    Content content;
    QUuid id;
    const auto key = m_model.singleSelectedButton();
    const auto group = m_model.selectedGroup();
    // A selected group takes the arrange section even if a single key is reported as well.
    if (key && !group) {
        content = Content::key;
        id = key->id;
    } else if (!m_model.selection().isEmpty()) {
        content = Content::arrange;
        // Several loose keys have no common id, so a null one stands for them.
        id = group ? group->id : QUuid();
    } else if (m_model.selectedPanel().kind == PanelKind::floating) {
        content = Content::panelSettings;
        id = m_model.selectedPanel().id;
    } else {
        content = Content::stripNote;
    }
    // The arrange section is built without an id and serves any such selection. Going from two
    // keys to three only refreshes it, while going from one key to another changes the id and
    // builds new sections.
    const bool sameArrange = content == Content::arrange && m_content == Content::arrange;
    if (content == m_content && (id == m_contentID || sameArrange)) {
        if (m_action)
            m_action->refresh();
        if (m_look)
            m_look->refresh();
        if (m_arrange)
            m_arrange->refresh();
        if (m_settings)
            m_settings->refresh();
        return;
    }
    clearContent();
    m_content = content;
    m_contentID = id;
    QWidget* body = m_scroller->widget();
    int at = 0;
    // Widgets go in from index 0 upwards, which puts them above the stretch and above hidden ones
    // still waiting for deletion.
    auto add = [&](QWidget* widget) {
        m_stack->insertWidget(at++, widget);
        m_shown.append(widget);
        widget->show();
    };
    switch (content) {
    case Content::key:
        m_action = new KeyActionSection(m_model, id, {m_services.pickApp, m_services.layout, canRunShortcuts(m_services)},
                                        body);
        // The list is empty until a listing has ended; showEvent() then passes the names on.
        m_action->setShortcutNames(m_shortcutNames);
        add(m_action);
        m_look = new KeyLookSection(m_model, id, body);
        add(m_look);
        break;
    case Content::arrange:
        m_arrange = new PanelArrangeSection(m_model, body);
        add(m_arrange);
        break;
    case Content::panelSettings:
        m_settings = new PanelSettingsSection(m_model, m_services.pickApp, body);
        add(m_settings);
        break;
    case Content::stripNote: {
        add(new InspectorSectionTitle(QStringLiteral("Keys under the keyboard"), body));
        auto* note = new QLabel(QStringLiteral("Select a key to edit it, or click Add Button to make one."), body);
        note->setWordWrap(true);
        styleHubLabel(note, 13, QFont::Normal, HubDesignTokens::ink3());
        add(note);
        break;
    }
    // Only the starting value of m_content. Since follow() never chooses it, its first run always
    // builds something.
    case Content::none:
        break;
    }
}
