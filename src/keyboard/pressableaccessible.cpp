#include "keyboard/pressableaccessible.h"

#include "keyboard/suggestionchipview.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// Widgets that act on a click and offer the same action as an invokable dwellFire(). Named,
// not linked: the panels' views live in a library above this one.
constexpr std::array pressableClasses{
    QLatin1StringView("KeyView"),          QLatin1StringView("SuggestionChipView"),
    QLatin1StringView("CustomKeyCapView"), QLatin1StringView("PanelPageButton"),
    QLatin1StringView("MinimizedPuckView"),
};

class PressableWidget final : public QAccessibleWidget
{
public:
    explicit PressableWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (!widget()->isEnabled())
            return;
        // On the next turn of the event loop, as a click would come: the tool's call returns
        // at once, and the action (which may itself talk over the accessibility bus to the
        // application typed into) never runs inside the bus's own message handling.
        if (const auto* chip = qobject_cast<SuggestionChipView*>(widget())) {
            // A prediction update queued before the press may give the chip another word
            // meanwhile: the press accepts the one shown when it was pressed.
            if (std::function<void()> action = chip->activation())
                QMetaObject::invokeMethod(widget(), std::move(action), Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(widget(), "dwellFire", Qt::QueuedConnection);
    }
};

} // namespace

QAccessibleInterface* PressableAccessible::create(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || std::find(pressableClasses.begin(), pressableClasses.end(), className) == pressableClasses.end())
        return nullptr;
    if (widget->metaObject()->indexOfMethod("dwellFire()") < 0)
        return nullptr;
    // The empty row's placeholder chip does nothing when clicked: no button.
    if (const auto* chip = qobject_cast<SuggestionChipView*>(widget); chip && chip->isPlaceholder())
        return nullptr;
    return new PressableWidget(widget);
}

void PressableAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&PressableAccessible::create);
}
