#include "typing/controllercustomkeys.h"

#include "panels/custompanelstore.h"
#include "panels/panelactionrunner.h"
#include "panels/wheelscroller.h"
#include "platform/applicationregistry.h"
#include "platform/inputeventposter.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/toolrunner.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

namespace {

const Log& customKeyLog()
{
    static const Log log(u"customKeys");
    return log;
}

std::optional<ModifierRole> roleOf(PanelModifier modifier)
{
    switch (modifier) {
    case PanelModifier::shift: return ModifierRole::shift;
    case PanelModifier::control: return ModifierRole::control;
    case PanelModifier::option: return ModifierRole::option;
    case PanelModifier::command: return ModifierRole::command;
    case PanelModifier::capsLock: return ModifierRole::capsLock;
    case PanelModifier::fn: return std::nullopt;
    }
    return std::nullopt;
}

// A desktop-entry id names an entry, never a file: a path or an option-like text is refused.
bool isDesktopEntryID(const QString& identifier)
{
    return !identifier.contains(u'/') && !identifier.startsWith(u'.') && !identifier.startsWith(u'-');
}

} // namespace

ControllerCustomKeys::ControllerCustomKeys(MurnavelController& owner)
    : QObject(nullptr),
      controller(owner),
      coordinator([&owner] { return owner.customPanels().collection(); }, owner.target().ownBundleID())
{
    if (platform::isInstalled<ToolRunner>() && ShortcutRunner::isAvailable(platform::service<ToolRunner>()))
        m_shortcuts = std::make_unique<ShortcutRunner>(platform::service<ToolRunner>(),
                                                       [this](const QString& m) { controller.setLastError(m); });
    connect(&owner.customPanels(), &CustomPanelStore::collectionChanged, this, [this] { coordinator.collectionChanged(); });
    connect(&coordinator, &FloatingPanelsCoordinator::navigatorChanged, &owner, &MurnavelController::changed);
    coordinator.appActivated(owner.target().frontmostBundleID());
}

ControllerCustomKeys::~ControllerCustomKeys() = default;

bool ControllerCustomKeys::isAccessibilityTrusted() const { return controller.target().isTrusted(); }

void ControllerCustomKeys::insertCustomKeyText(const QString& text) { controller.insertCustomKeyText(text); }

void ControllerCustomKeys::pressCustomChords(const QList<KeyChord>& chords) { controller.pressCustomChords(chords); }

void ControllerCustomKeys::scroll(ScrollDirection direction, ScrollAmount amount)
{
    auto& target = controller.target();
    if (target.frontmostBundleID() == target.ownBundleID()) {
        if (controller.scrollOwnWindow)
            controller.scrollOwnWindow(direction, amount);
        return;
    }
    if (controller.wheelTargetFrame && platform::isInstalled<InputEventPoster>()) {
        if (const auto area = controller.wheelTargetFrame(direction, amount)) {
            const QList<QRectF> own = controller.ownWindowFrames ? controller.ownWindowFrames() : QList<QRectF>{};
            if (WheelScroller::scroll(direction, amount, *area, own, platform::service<InputEventPoster>()))
                return;
        } else {
            customKeyLog().info(u"scroll: no wheel target");
        }
    }
    // No wheel event could be made: step the scroll bar instead.
    if (controller.scrollFrontmostApp)
        controller.scrollFrontmostApp(direction, amount);
}

bool ControllerCustomKeys::openApp(const QString& identifier)
{
    if (!isDesktopEntryID(identifier) || !platform::isInstalled<ApplicationRegistry>())
        return false;
    auto& registry = platform::service<ApplicationRegistry>();
    if (!registry.application(identifier))
        return false;
    // Whether the launch then succeeds is not observed.
    if (!registry.launch(identifier))
        customKeyLog().info(u"openApp: %1 did not start", {pub(identifier)});
    return true;
}

void ControllerCustomKeys::runShortcut(const QString& name)
{
    if (!m_shortcuts) {
        showError(ShortcutRunner::unavailableMessage());
        return;
    }
    m_shortcuts->run(name);
}

void ControllerCustomKeys::postSystemKey(int keyType)
{
    if (!platform::isInstalled<InputEventPoster>())
        return;
    auto& poster = platform::service<InputEventPoster>();
    // An event that cannot be made is skipped; the action still counts as carried out.
    poster.postMediaKey(keyType, true);
    poster.postMediaKey(keyType, false);
}

bool ControllerCustomKeys::openPanel(const QUuid& id) { return coordinator.open(id); }

void ControllerCustomKeys::toggleModifier(PanelModifier modifier)
{
    auto& machine = controller.modifiers();
    if (const auto role = roleOf(modifier)) {
        machine.toggle(*role);
        return;
    }
    machine.setFnSticky(!machine.fnSticky());
    if (machine.onActiveFlagsChanged)
        machine.onActiveFlagsChanged(machine.baseFlags());
}

void ControllerCustomKeys::openPanelEditor()
{
    NotificationCenter::defaultCenter().post(MurnavelNotification::openPanelEditor());
}

bool ControllerCustomKeys::goBack() { return coordinator.goBack(); }

void ControllerCustomKeys::showError(const QString& message) { controller.setLastError(message); }

// --- The controller's members ----------------------------------------------------------------

FloatingPanelsCoordinator& MurnavelController::floatingPanels() { return m_customKeys->coordinator; }

void MurnavelController::runCustomKey(const QUuid& id)
{
    const auto button = customPanels().button(id);
    if (!button)
        return;
    setLastError(std::nullopt);
    const bool ok = PanelActionRunner::run(button->action, *m_customKeys);
    if (ok && PanelActionRunner::needsKeyFeedback(button->action)) {
        noteMurnavelActivity();
        if (m_preferences->keySoundsEnabled() && m_services.playKeySound)
            m_services.playKeySound(ControllerCustomKeys::keySoundVolume);
    }
}

void MurnavelController::toggleModifier(PanelModifier modifier) { m_customKeys->toggleModifier(modifier); }

bool MurnavelController::isPanelModifierActive(PanelModifier modifier) const
{
    if (const auto role = roleOf(modifier))
        return m_modifiers->isActive(*role);
    return m_modifiers->fnSticky();
}

void MurnavelController::scroll(ScrollDirection direction, ScrollAmount amount)
{
    m_customKeys->scroll(direction, amount);
}

bool MurnavelController::openApp(const QString& identifier) { return m_customKeys->openApp(identifier); }

void MurnavelController::runShortcut(const QString& name) { m_customKeys->runShortcut(name); }

void MurnavelController::postSystemKey(int keyType) { m_customKeys->postSystemKey(keyType); }
