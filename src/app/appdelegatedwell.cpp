// Dwell clicking in the running application: the settings hook, the overlay windows, the
// registry feed of the own windows' targets, the puck's progress and the keyboard's dwell toolbar.

#include "app/appdelegate.h"

#include "app/accessibilitydisplay.h"
#include "app/dwelloverlayhost.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "dwell/dwellcontroller.h"
#include "keyboard/dwell/dwellmenuviews.h"
#include "keyboard/dwell/dwelltargettracker.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/minimizedpuckview.h"
#include "typing/murnavelcontroller.h"

#include <QEvent>

namespace {

// Keeps the toolbar at the panel's scales.
class ToolbarScaleFollower : public QObject
{
public:
    // Being a child of the toolbar, the follower is deleted with it, and Qt then drops its event
    // filter from the view. The first apply() is needed because a view that already has its size
    // may send no further resize.
    ToolbarScaleFollower(KeyboardPanelView* view, DwellToolbarView* toolbar)
        : QObject(toolbar), m_view(view), m_toolbar(toolbar)
    {
        view->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize)
            apply();
        // The resize is only observed: returning true here would keep it from the view itself.
        return false;
    }

private:
    void apply()
    {
        const auto [content, chrome] = m_view->scales();
        m_toolbar->setScales(content, chrome);
    }

    KeyboardPanelView* m_view;
    DwellToolbarView* m_toolbar;
};

} // namespace

void AppDelegate::installDwellSeams()
{
    // A hook supplied from outside is kept. The default looks the controller up when it runs, so
    // it can be installed before the controller exists.
    if (!m_hooks.applyDwellPreferences)
        m_hooks.applyDwellPreferences = [self = QPointer<AppDelegate>(this)] {
            if (self)
                self->m_controller->dwell().applyPreferences();
        };
}

void AppDelegate::installDwellOverlays()
{
    DwellController& dwell = m_controller->dwell();
    // Parented to the delegate: they live as long as the process.
    (new DwellTargetTracker(dwell, this))->registerShownTargets();
    auto* overlays = new DwellOverlayHost(dwell, *m_preferences, this);
    DwellScrollMenuView* scrollMenu = overlays->scrollMenu();
    // The signal reports changes only, so the current value is set by hand first.
    scrollMenu->setReduceMotion(m_display->reduceMotion());
    connect(m_display.get(), &AccessibilityDisplay::reduceMotionChanged, scrollMenu, &DwellScrollMenuView::setReduceMotion);
    dwell.onHideShowKeyboard = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->togglePanel();
    };
    // The puck is the connection's context object, so the connection ends with it and the lambda
    // is not called on a deleted view.
    if (MinimizedPuckView* puck = m_puckHost ? m_puckHost->view() : nullptr)
        connect(&dwell, &DwellController::changed, puck,
                [&dwell, puck] { puck->setDwellProgress(dwell.progress(DwellTargetID::puckRestore)); });
    if (KeyboardPanelView* view = m_panelHost->view()) {
        // Built without a parent and handed to the view below, after the follower has set its
        // first scales.
        auto* toolbar = new DwellToolbarView(dwell, *m_preferences);
        new ToolbarScaleFollower(view, toolbar);
        view->setDwellToolbar(toolbar);
    }
}
