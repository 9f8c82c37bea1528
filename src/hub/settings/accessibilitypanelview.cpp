/*
 * Builds one settings page in the constructor and keeps its changing text current afterwards.
 * Controls are tied to stored values through bindings, while wording that depends on those values
 * is worked out in callbacks handed to onRefresh, which read preferences() or the session afresh.
 * Small lambdas fix the step, width and unit shared by similar sliders. Besides its widgets the
 * page keeps the outcome of the last permission request, which has to be stored before refresh()
 * so that the permission row can show it.
 */
#include "hub/settings/accessibilitypanelview.h"

#include "hub/settings/appearancepanelview.h"
#include "hub/settings/settingsservices.h"
#include "settings/rawenum.h"

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The switch has no default branch, so a compiler with switch warnings on can point out an
// enumerator that was added without a text.
QString scopeDescription(DwellScope scope)
{
    switch (scope) {
    case DwellScope::keys: return QStringLiteral("Every key, including Shift and arrows");
    case DwellScope::panel: return QStringLiteral("The whole keyboard, chips, and emoji");
    case DwellScope::screen: return QStringLiteral("Keyboard plus click anywhere on screen");
    }
    // Reached for a value outside the listed cases, which leaves the row's description blank.
    return {};
}

// The constructor uses this text twice for a corner, for its menu and for its row, so the two
// agree.
QString cornerTitle(DwellCorner corner)
{
    switch (corner) {
    case DwellCorner::topLeft: return QStringLiteral("Top left");
    case DwellCorner::topRight: return QStringLiteral("Top right");
    case DwellCorner::bottomLeft: return QStringLiteral("Bottom left");
    case DwellCorner::bottomRight: return QStringLiteral("Bottom right");
    }
    return {};
}

} // namespace

AccessibilityPanelView::AccessibilityPanelView(HubSession& session, SettingsServices& services, QWidget* parent)
    : SettingsPage(session, services, parent)
{
    // This local ends with the constructor. The callbacks below capture this and call
    // preferences() instead of capturing b.
    const SettingsBindings b = bindings();

    // Permission.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Permission")));
    auto* open = new HubPillButton(QStringLiteral("Open Settings"), HubPillKind::secondary, this);
    open->setObjectName(QStringLiteral("open-accessibility"));
    connect(open, &QAbstractButton::clicked, this, &AccessibilityPanelView::openAccessibility);
    // The title starts empty because it depends on the grant; the callback below fills it in.
    auto* permissionRow = new HubSettingRow(QString(), QStringLiteral("Required to type into other apps"), std::nullopt, open);
    permissionRow->setObjectName(QStringLiteral("accessibility-permission"));
    // Title and description are set together, so the row cannot show a granted title beside a
    // failure text.
    onRefresh([this, permissionRow] {
        // The explicit this-> is needed because the constructor parameter of the same name hides
        // the session() method.
        const bool trusted = this->session().accessibilityTrusted();
        permissionRow->titleLabel()->setText(trusted ? QStringLiteral("Accessibility enabled")
                                                     : QStringLiteral("Accessibility not granted"));
        // The result of "Open Settings": what to change when the switch could not be turned on.
        permissionRow->descriptionLabel()->setText(!trusted && m_accessibilityFailure
                                                       ? *m_accessibilityFailure
                                                       : QStringLiteral("Required to type into other apps"));
    });
    column()->addWidget(settingsGroup({permissionRow}));

    // Dwell.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Dwell")));
    // The getter arrives as a member pointer, so one helper serves preferences that differ only in
    // range and name. Its step is 25, and the ranges given to it divide evenly: 200 to 4000 is 152
    // steps, 200 to 8000 is 312 and 400 to 2500 is 84.
    const auto timeSlider = [this](const SettingBinding<double>& binding, double minimum, double maximum,
                                   double (UserPreferences::*stored)() const, const QString& name) {
        // The inner lambda copies the member pointer because it is called after this helper has
        // returned. The brackets around preferences().*stored are required, since a call binds
        // tighter than the .* operator.
        return boundSlider(this, binding, minimum, maximum, 25, 140,
                           [this, stored] { return SettingsFormat::whole((preferences().*stored)(), QStringLiteral(" ms")); },
                           56, name);
    };
    // Unlike timeSlider, this one also fixes the range, 0 to 80 in steps of 1, because both
    // tolerances share it.
    const auto pixelSlider = [this](const SettingBinding<double>& binding, double (UserPreferences::*stored)() const,
                                    const QString& name) {
        return boundSlider(this, binding, 0, 80, 1, 140,
                           [this, stored] { return SettingsFormat::whole((preferences().*stored)(), QStringLiteral(" px")); },
                           44, name);
    };

    auto* dwell = boundToggle(this, b.dwellEnabledBinding(), QStringLiteral("Dwell"));
    dwell->setObjectName(QStringLiteral("dwellEnabled"));
    // The short menu names say little alone, so scopeDescription explains the current choice in
    // the row that holds this menu.
    auto* scope = boundMenu<DwellScope>(this,
                                        fixedItems<DwellScope>({{QStringLiteral("Keys"), DwellScope::keys},
                                                                {QStringLiteral("Panel"), DwellScope::panel},
                                                                {QStringLiteral("Screen"), DwellScope::screen}}),
                                        b.dwellScopeBinding(), 110, QStringLiteral("Scope"));
    scope->setObjectName(QStringLiteral("dwellScope"));
    // The description is passed as an empty string, where plain rows pass nullopt, because the
    // callback on the next line writes its text through descriptionLabel().
    auto* scopeRow = new HubSettingRow(QStringLiteral("Scope"), QString(), std::nullopt, scope);
    onRefresh([this, scopeRow] { scopeRow->descriptionLabel()->setText(scopeDescription(preferences().dwellScope())); });
    // A BoundSlider has two parts used separately: the slider takes the object name here, and the
    // widget goes into the row further down.
    const BoundSlider panelTime = timeSlider(b.dwellMsBinding(), 200, 4000, &UserPreferences::dwellMilliseconds,
                                             QStringLiteral("Panel dwell time"));
    panelTime.slider->setObjectName(QStringLiteral("dwellMilliseconds"));
    // The upper end is 8000, twice that of the panel time, while the lower end of 200 is the same.
    const BoundSlider screenTime = timeSlider(b.dwellScreenMsBinding(), 200, 8000, &UserPreferences::dwellScreenMilliseconds,
                                              QStringLiteral("Screen dwell time"));
    screenTime.slider->setObjectName(QStringLiteral("dwellScreenMilliseconds"));
    auto* action = boundMenu<DwellAction>(
        this,
        fixedItems<DwellAction>({{QStringLiteral("Pause Dwell"), DwellAction::pause},
                                 {QStringLiteral("Left Click"), DwellAction::leftClick},
                                 {QStringLiteral("Double Click"), DwellAction::doubleClick},
                                 {QStringLiteral("Right Click"), DwellAction::rightClick},
                                 {QStringLiteral("Drag and Drop"), DwellAction::dragDrop},
                                 {QStringLiteral("Scroll Menu"), DwellAction::scrollMenu},
                                 {QStringLiteral("Options Menu"), DwellAction::optionsMenu}}),
        b.dwellActionBinding(), 150, QStringLiteral("Default action"));
    action->setObjectName(QStringLiteral("dwellAction"));
    // prefBinding takes a getter and a setter. Both must belong to the same preference, or the
    // control would show one value and change another.
    auto* autoRevert = boundToggle(
        this, b.prefBinding(&UserPreferences::dwellAutoRevertToLeftClick, &UserPreferences::setDwellAutoRevertToLeftClick),
        QStringLiteral("Auto revert to left click"));
    autoRevert->setObjectName(QStringLiteral("dwellAutoRevertToLeftClick"));
    auto* inPanel = boundToggle(this, b.dwellAlwaysInPanelBinding(), QStringLiteral("Always dwell in panel"));
    inPanel->setObjectName(QStringLiteral("dwellAlwaysInPanel"));
    auto* toolbar = boundToggle(this, b.prefBinding(&UserPreferences::dwellShowToolbar, &UserPreferences::setDwellShowToolbar),
                                QStringLiteral("Actions toolbar"));
    toolbar->setObjectName(QStringLiteral("dwellShowToolbar"));
    auto* hide = boundToggle(this, b.dwellHideIndicatorsBinding(), QStringLiteral("Hide dwell indicators"));
    hide->setObjectName(QStringLiteral("dwellHideIndicators"));
    column()->addWidget(settingsGroup({
        new HubSettingRow(QStringLiteral("Dwell"), QStringLiteral("Rest the pointer to type or click"), std::nullopt, dwell),
        scopeRow,
        new HubSettingRow(QStringLiteral("Panel dwell time"), std::nullopt, std::nullopt, panelTime.widget),
        new HubSettingRow(QStringLiteral("Screen dwell time"), std::nullopt, std::nullopt, screenTime.widget),
        new HubSettingRow(QStringLiteral("Default action"), std::nullopt,
                          QStringLiteral("Used on the desktop in Screen scope. Keys and the keyboard always activate, "
                                         "like a left click in the panel."),
                          action),
        new HubSettingRow(QStringLiteral("Auto revert to left click"), std::nullopt, std::nullopt, autoRevert),
        new HubSettingRow(QStringLiteral("Always dwell in panel"), QStringLiteral("Keep typing on the keyboard while Pause is on"),
                          std::nullopt, inPanel),
        new HubSettingRow(QStringLiteral("Actions toolbar"), std::nullopt, std::nullopt, toolbar),
        new HubSettingRow(QStringLiteral("Hide dwell indicators"), std::nullopt, std::nullopt, hide),
    }));

    // Advanced dwell.
    auto* advanced = new QWidget(this);
    auto* advancedColumn = new QVBoxLayout(advanced);
    // Without this the layout's default margins would inset these groups further than the ones
    // placed directly in the page column.
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advancedColumn->setSpacing(14);
    advancedColumn->addWidget(new HubGroupLabel(QStringLiteral("Dwell motion")));
    const BoundSlider movement = pixelSlider(b.dwellMovementToleranceBinding(), &UserPreferences::dwellMovementTolerance,
                                             QStringLiteral("Movement tolerance"));
    movement.slider->setObjectName(QStringLiteral("dwellMovementTolerance"));
    const BoundSlider postAction = pixelSlider(b.dwellPostActionToleranceBinding(),
                                               &UserPreferences::dwellPostActionTolerance,
                                               QStringLiteral("Post-action tolerance"));
    postAction.slider->setObjectName(QStringLiteral("dwellPostActionTolerance"));
    advancedColumn->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Movement tolerance"), std::nullopt,
                           QStringLiteral("How far the pointer can move before the countdown restarts."), movement.widget),
         new HubSettingRow(QStringLiteral("Post-action tolerance"), std::nullopt,
                           QStringLiteral("How far you must move after a dwell before the next countdown starts."),
                           postAction.widget)}));
    advancedColumn->addWidget(new HubGroupLabel(QStringLiteral("Dwell corners")));
    // One list serves the menu of each corner, so the choices and their order stay the same for
    // all of them. The dash is the entry for no action.
    const QList<MenuItem<DwellCornerAction>> cornerActions{
        {QStringLiteral("—"), DwellCornerAction::none},
        {QStringLiteral("Hide / Show Keyboard"), DwellCornerAction::hideShowKeyboard},
        {QStringLiteral("Toggle Dwell Pause"), DwellCornerAction::togglePause},
        {QStringLiteral("Left Click"), DwellCornerAction::leftClick},
        {QStringLiteral("Right Click"), DwellCornerAction::rightClick},
        {QStringLiteral("Double Click"), DwellCornerAction::doubleClick},
        {QStringLiteral("Drag and Drop"), DwellCornerAction::dragDrop},
        {QStringLiteral("Scroll Menu"), DwellCornerAction::scrollMenu},
        {QStringLiteral("Options Menu"), DwellCornerAction::optionsMenu},
    };
    QList<QWidget*> cornerRows;
    // Rows follow the order of allCases. A new enumerator would get a row by itself, but also
    // needs a case in cornerTitle, or its title would be empty.
    for (DwellCorner corner : allCases<DwellCorner>()) {
        auto* menu = boundMenu<DwellCornerAction>(this, fixedItems(cornerActions), b.dwellCornerBinding(corner), 180,
                                                  cornerTitle(corner));
        // The raw enum value differs from corner to corner, so it tells apart menus that are
        // otherwise built alike.
        menu->setObjectName(toRaw(corner));
        cornerRows.append(new HubSettingRow(cornerTitle(corner), std::nullopt, std::nullopt, menu));
    }
    advancedColumn->addWidget(settingsGroup(cornerRows));
    // settingsDisclosure stores its toggle through the third argument. The two
    // advancedDwellExpanded accessors dereference that pointer without a check, so this call must
    // stay in the constructor.
    column()->addWidget(settingsDisclosure(QStringLiteral("Advanced dwell"), advanced, &m_advancedButton, this));

    // Scan mode.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Scan mode")));
    auto* scan = boundToggle(this, b.scanModeBinding(), QStringLiteral("Enable scan"));
    scan->setObjectName(QStringLiteral("scanModeEnabled"));
    auto* scanRow = new HubSettingRow(QStringLiteral("Enable scan"), QString(), std::nullopt, scan);
    // The select chord is a preference of its own, so its label is rebuilt on refresh instead of
    // being fixed when the row is made.
    onRefresh([this, scanRow] {
        const HotkeyChord chord = preferences().scanSelectChord();
        scanRow->descriptionLabel()->setText(
            QStringLiteral("Step through keys with ")
            + SettingsBindings::hotkeyChordLabel(chord.keyCode, chord.modifiers, chord.character, chord.mouseButton));
    });
    const BoundSlider interval = timeSlider(b.scanIntervalBinding(), 400, 2500, &UserPreferences::scanIntervalMs,
                                            QStringLiteral("Step interval"));
    interval.slider->setObjectName(QStringLiteral("scanIntervalMs"));
    // Calls boundSlider directly because the value is a small count and not a time. The range is 1
    // to 6 in steps of 1, so zero passes cannot be chosen here.
    const BoundSlider cycles = boundSlider(
        this, b.scanMaxCyclesBinding(), 1, 6, 1, 140,
        [this] { return SettingsFormat::whole(preferences().scanMaxCycles(), QStringLiteral(" passes")); }, 70,
        QStringLiteral("Stop after"));
    cycles.slider->setObjectName(QStringLiteral("scanMaxCycles"));
    column()->addWidget(settingsGroup(
        {scanRow, new HubSettingRow(QStringLiteral("Step interval"), std::nullopt, std::nullopt, interval.widget),
         new HubSettingRow(QStringLiteral("Stop after"), QStringLiteral("Scanning gives up after this many passes"),
                           std::nullopt, cycles.widget)}));
}

// Reads the toggle itself. The page keeps no flag of its own that could fall out of step with what
// is on screen.
bool AccessibilityPanelView::advancedDwellExpanded() const
{
    return m_advancedButton->isChecked();
}

// Works through the button's toggled signal, whose handler in settingsDisclosure shows or hides
// the content and turns the arrow. Setting the state it already has emits nothing and changes
// nothing.
void AccessibilityPanelView::setAdvancedDwellExpanded(bool expanded)
{
    m_advancedButton->setChecked(expanded);
}

void AccessibilityPanelView::openAccessibility()
{
    // The assignment replaces the result of an earlier press, so an old failure does not outlive a
    // request that returns none. It has to come before refresh(), whose permission callback reads
    // it.
    m_accessibilityFailure = services().requestAccessibilityTrust();
    refresh();
}
