#pragma once

#include "panels/custompanelstore.h"
#include "paneleditor/panelinspectorview.h"
#include "panels/paneleditormodel.h"
#include "panels/panelstest.h"
#include "support/fakes/platform/fakeapplicationregistry.h"
#include "support/fakes/platform/faketoolrunner.h"
#include "platform/service.h"

#include <QDir>

#include <memory>

using namespace panelstest;

// A store in the test's data folder, an editor model saving into it and the inspector column
// over that model, offscreen. The application chooser answers `pickAnswer`; the shortcuts tool
// is installed unless `tools.missing` names it.
class InspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry = std::make_shared<FakeApplicationRegistry>();
        registry->installed = {{u"org.gnome.TextEditor"_s, u"Editor.app"_s}, {u"org.example.Mys"_s, u"My.apps"_s}};
        platform::install<ApplicationRegistry>(registry);
    }

    // Opens the column on `collection`, showing `panel` with `selection` selected.
    void open(const PanelCollection& collection, const QUuid& panel, const QSet<QUuid>& selection = {})
    {
        store = std::make_unique<CustomPanelStore>(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
        model = std::make_unique<PanelEditorModel>(collection, [this](const PanelCollection& c) { store->save(c); });
        model->selectPanel(panel);
        model->setSelection(selection);
        PanelInspectorView::Services services;
        services.pickApp = [this](QWidget*) {
            ++pickCalls;
            return pickAnswer;
        };
        services.layout = [this] { return layout; };
        services.tools = &tools;
        view = std::make_unique<PanelInspectorView>(*model, services);
        view->resize(380, 900);
        view->show();
    }

    // The stored key, read back through the store after writing it out.
    [[nodiscard]] PanelButton storedKey(const QUuid& id) const
    {
        store->flush();
        CustomPanelStore reread(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
        for (const CustomPanel& panel : reread.collection().panels)
            if (const PanelButton* button = panel.button(id))
                return *button;
        ADD_FAILURE() << "no stored key";
        return {};
    }

    [[nodiscard]] const PanelButton& shownKey(const QUuid& id) const { return *model->selectedPanel().button(id); }

    std::shared_ptr<FakeApplicationRegistry> registry;
    FakeToolRunner tools;
    std::unique_ptr<CustomPanelStore> store;
    std::unique_ptr<PanelEditorModel> model;
    std::unique_ptr<PanelInspectorView> view;
    std::optional<QString> pickAnswer;
    int pickCalls = 0;
    std::optional<PanelKeyCatalog::LayoutTable> layout;
};

// The strip with one key, `key(1)`, at `frame`.
inline PanelCollection stripWithKey(GridRect frame, PanelAction action = {})
{
    PanelCollection c = PanelCollection::defaultCollection();
    PanelButton b = key(1, frame);
    b.action = std::move(action);
    c.panels[0].buttons.append(b);
    return c;
}
