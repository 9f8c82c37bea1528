#pragma once

#include "paneleditor/chordlisteditor.h"
#include "paneleditor/keyactionsection.h"
#include "paneleditor/keylooksection.h"
#include "paneleditor/panelarrangesection.h"
#include "paneleditor/panelsettingssection.h"
#include "panels/shortcutnames.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AlwaysShownScroller;
class PanelEditorModel;
class QVBoxLayout;
class ToolRunner;

// The editor's right-hand column: for one selected key its action and its look and size; for
// several keys or a group the arrange section; with nothing selected the settings of a
// floating panel, or a note on the keyboard strip. A section is built anew only when the key,
// group or panel it shows changes; otherwise it follows the model in place. The names of the
// user's shortcuts are listed once each time the column is shown.
class PanelInspectorView : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        // The application chooser; empty: the modal chooser over the installed registry.
        std::function<std::optional<QString>(QWidget*)> pickApp;
        // The keyboard layout the chord editor labels and resolves with; empty: the current one.
        ChordListEditor::LayoutSource layout;
        // Where the shortcut names come from; without a runner the list stays empty.
        ToolRunner* tools = nullptr;
        ShortcutNames::Options shortcuts;
    };

    enum class Content { none, key, arrange, panelSettings, stripNote };

    explicit PanelInspectorView(PanelEditorModel& model, QWidget* parent = nullptr);
    PanelInspectorView(PanelEditorModel& model, Services services, QWidget* parent = nullptr);
    ~PanelInspectorView() override;

    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] KeyActionSection* actionSection() const { return m_action; }
    [[nodiscard]] KeyLookSection* lookSection() const { return m_look; }
    [[nodiscard]] PanelArrangeSection* arrangeSection() const { return m_arrange; }
    [[nodiscard]] PanelSettingsSection* settingsSection() const { return m_settings; }
    [[nodiscard]] AlwaysShownScroller* scroller() const { return m_scroller; }
    [[nodiscard]] const QStringList& shortcutNames() const { return m_shortcutNames; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void clearContent();

    PanelEditorModel& m_model;
    Services m_services;
    AlwaysShownScroller* m_scroller = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QList<QWidget*> m_shown;
    Content m_content = Content::none;
    QUuid m_contentID;
    QPointer<KeyActionSection> m_action;
    QPointer<KeyLookSection> m_look;
    QPointer<PanelArrangeSection> m_arrange;
    QPointer<PanelSettingsSection> m_settings;
    QStringList m_shortcutNames;
    std::unique_ptr<ShortcutNames> m_listing;
};
