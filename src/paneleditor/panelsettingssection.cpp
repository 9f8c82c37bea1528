/*
 * Edits one floating panel: its name, whether it is listed, and the applications that open it. The
 * controls write to the model, and refresh() reads the selected panel back into them. The section
 * connects to no model signal itself, so its owner has to call refresh() when the model changes;
 * only typing in the name field does so directly.
 */
#include "paneleditor/panelsettingssection.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/appchooserdialog.h"
#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectorfield.h"
#include "paneleditor/inspectoriconbutton.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/inspectortext.h"
#include "panels/paneleditormodel.h"

using namespace Qt::StringLiterals;

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Plain text format keeps Qt from reading markup into the note.
QLabel* smallNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleHubLabel(label, 11, QFont::Normal, HubDesignTokens::ink3());
    return label;
}

} // namespace

// The panel selected at this moment is the one the section stays with; its id is kept so that
// refresh() can tell when another is selected. An empty pickApp is allowed and falls back to the
// application's own chooser dialog.
PanelSettingsSection::PanelSettingsSection(PanelEditorModel& model, AppPicker pickApp, QWidget* parent)
    : QWidget(parent), m_model(model), m_pickApp(std::move(pickApp)), m_panelID(model.selectedPanel().id)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(new InspectorSectionTitle(QStringLiteral("Panel"), this));

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Panel name"));
    // textEdited comes only from the user's typing, not from text set by code, so refresh() can
    // write to the field without causing another rename.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.renameSelectedPanel(text);
        refresh();
    });
    stack->addWidget(new InspectorField(QStringLiteral("Name"), m_name, this));

    auto* show = new QWidget(this);
    auto* showRow = new QHBoxLayout(show);
    showRow->setContentsMargins(0, 0, 0, 0);
    showRow->setSpacing(6);
    // The two buttons are the two values of one flag. Each sets a fixed value instead of toggling,
    // so clicking the one already on asks for the same state again.
    m_inList = new InspectorBigButton(QStringLiteral("In Custom Panel List"), std::nullopt, false, true,
                                      QStringLiteral("panel-editor-show-in-list"),
                                      [this] { m_model.setShowInList(true); }, show);
    m_notShown = new InspectorBigButton(QStringLiteral("Not Shown"), std::nullopt, false, true,
                                        QStringLiteral("panel-editor-not-shown"),
                                        [this] { m_model.setShowInList(false); }, show);
    showRow->addWidget(m_inList);
    showRow->addWidget(m_notShown);
    show->setAccessibleName(QStringLiteral("Show"));
    stack->addWidget(new InspectorField(QStringLiteral("Show"), show, this));
    stack->addWidget(smallNote(QStringLiteral("Not Shown panels still open from keys and from the apps below."), this));

    auto* apps = new QWidget(this);
    auto* appsStack = new QVBoxLayout(apps);
    appsStack->setContentsMargins(0, 0, 0, 0);
    appsStack->setSpacing(6);
    // The rows have a layout of their own above the add button, so rebuildApps() can append to it
    // without moving the button.
    m_appsLayout = new QVBoxLayout;
    m_appsLayout->setSpacing(6);
    appsStack->addLayout(m_appsLayout);
    m_addApp = new InspectorBigButton(QStringLiteral("Add app…"), QStringLiteral("plus"), false, true,
                                      QStringLiteral("panel-editor-add-app"), [this] {
                                          const auto chosen =
                                              m_pickApp ? m_pickApp(window()) : AppChooserDialog::pick(window());
                                          // The chooser was left without a choice, so the list
                                          // stays as it is.
                                          if (!chosen)
                                              return;
                                          // The list is read after the chooser returns, so changes
                                          // made while it was open are kept. The model takes whole
                                          // lists, hence the copy with one entry added.
                                          QStringList list = m_model.selectedPanel().showForApps;
                                          list.append(*chosen);
                                          m_model.setShowForApps(list);
                                      }, apps);
    appsStack->addWidget(m_addApp);
    apps->setAccessibleName(QStringLiteral("Show For Applications"));
    stack->addWidget(new InspectorField(QStringLiteral("Show For Applications"), apps, this));
    stack->addWidget(smallNote(QStringLiteral("When one of these apps comes to the front, this panel opens. It closes "
                                              "when you switch away, unless you opened it yourself."),
                               this));
    // Has to come last, since it uses the name field, both buttons and the rows' layout.
    refresh();
}

// Gives the text as shown, which is an application's id where no display name was found.
QStringList PanelSettingsSection::appRowNames() const
{
    QStringList names;
    for (const QLabel* label : m_appLabels)
        names.append(label->text());
    return names;
}

void PanelSettingsSection::rebuildApps(const QStringList& apps)
{
    for (QWidget* row : std::as_const(m_appRows)) {
        // The change may come from a remove button inside one of these rows whose callback is
        // still running, so rows are hidden now and deleted on a later turn of the event loop.
        row->hide();
        row->deleteLater();
    }
    m_appRows.clear();
    m_appLabels.clear();
    for (const QString& id : apps) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // An application without a known display name is shown by its id, so it can still be seen
        // and removed.
        const QString name = AppChooserDialog::displayName(id).value_or(id);
        auto* label = new QLabel(name, row);
        label->setTextFormat(Qt::PlainText);
        label->setFont(hubFont(13));
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(new InspectorIconButton(InspectorIconButton::Look::plain, QStringLiteral("minus.circle"),
                                                  u"panel-editor-remove-app-"_s + id, u"Remove "_s + name,
                                                  [this, id] {
                                                      // The list is fetched at the click, not when the row
                                                      // was built. The callback holds its own copy of the
                                                      // id, because the loop's reference does not last
                                                      // that long.
                                                      QStringList list = m_model.selectedPanel().showForApps;
                                                      list.removeAll(id);
                                                      m_model.setShowForApps(list);
                                                  },
                                                  row));
        m_appsLayout->addWidget(row);
        m_appRows.append(row);
        m_appLabels.append(label);
    }
    // Remembered so that refresh() can tell whether the rows still match the model.
    m_shownApps = apps;
}

// Safe to repeat at every model change, as the rows are rebuilt only when the list differs. Going
// from one application to two replaces both the old row and the list kept for comparison; a new
// panel with an empty list builds nothing.
void PanelSettingsSection::refresh()
{
    const CustomPanel& panel = m_model.selectedPanel();
    // Once another panel is selected, its values must not appear in a section made for this one.
    if (panel.id != m_panelID)
        return;
    InspectorText::follow(m_name, panel.name);
    // Both buttons are set from the same flag, so exactly one of them is on.
    m_inList->setOn(panel.showInList);
    m_notShown->setOn(!panel.showInList);
    // Names are looked up again at each change of the list.
    if (panel.showForApps != m_shownApps || m_appRows.isEmpty() != panel.showForApps.isEmpty())
        rebuildApps(panel.showForApps);
}
