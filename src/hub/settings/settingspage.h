#pragma once

#include "hub/hubsession.h"
#include "hub/kit/hubcontrols.h"
#include "settings/settingsbindings.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSlider;
class SettingsServices;

// The base of every settings page: a leading-aligned column (14 between its parts) whose
// controls read the settings afresh whenever the session announces a change (refresh()) and
// write them only through bindings. A page keeps no copy of a setting.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    [[nodiscard]] HubSession& session() const { return m_session; }
    [[nodiscard]] SettingsServices& services() const { return m_services; }
    [[nodiscard]] UserPreferences& preferences() const { return m_session.preferences(); }
    [[nodiscard]] SettingsBindings bindings() const { return m_session.bindings(); }
    [[nodiscard]] QVBoxLayout* column() const { return m_column; }

    // Re-reads every control. Controls ignore their own change signals meanwhile.
    void refresh();
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    // Runs `read` at every refresh (and once now).
    void onRefresh(std::function<void()> read);

private:
    HubSession& m_session;
    SettingsServices& m_services;
    QVBoxLayout* m_column = nullptr;
    QList<std::function<void()>> m_readers;
    bool m_refreshing = false;
};

// Value labels: the number's whole part toward zero; "—" for a value that is not a finite
// number (or too large for a whole number), which the sliders never give but a hand-edited
// settings file may hold.
namespace SettingsFormat {
inline const QString missing = QStringLiteral("—");
[[nodiscard]] std::optional<qint64> wholePart(double value);
[[nodiscard]] QString whole(double value, const QString& suffix);
// value × 100, whole part, "%".
[[nodiscard]] QString percent(double fraction);
// "%.2f×".
[[nodiscard]] QString factor(double value);
} // namespace SettingsFormat

// A switch over a binding; `name` is its accessible name (the row's title).
HubToggle* boundToggle(SettingsPage* page, const SettingBinding<bool>& binding, const QString& name);

// A slider over a binding of a number, from `minimum` to `maximum` in steps of `step`, with a
// value label (right-aligned, 10 monospaced) that shows `label()` of the stored value.
struct BoundSlider
{
    QWidget* widget = nullptr;
    QSlider* slider = nullptr;
    QLabel* valueLabel = nullptr;
};
BoundSlider boundSlider(SettingsPage* page, const SettingBinding<double>& binding, double minimum, double maximum,
                        double step, int sliderWidth, std::function<QString()> label, int labelWidth,
                        const QString& name);

// One entry of a pop-up menu.
template <typename T>
struct MenuItem
{
    QString label;
    T value;
};

// A pop-up menu over a binding; `items` is asked again at every refresh. The entry whose value
// equals the stored one is shown as chosen; none is when no entry matches.
template <typename T>
QComboBox* boundMenu(SettingsPage* page, std::function<QList<MenuItem<T>>()> items, SettingBinding<T> binding,
                     int width, const QString& name)
{
    auto* menu = new QComboBox(page);
    menu->setFixedWidth(width);
    menu->setAccessibleName(name);
    auto shown = std::make_shared<QList<MenuItem<T>>>();
    QObject::connect(menu, &QComboBox::activated, page, [page, shown, binding](int index) {
        if (page->isRefreshing() || index < 0 || index >= shown->size())
            return;
        binding.set(shown->at(index).value);
    });
    page->onRefresh([menu, shown, items, binding] {
        QList<MenuItem<T>> now = items();
        QStringList labels;
        for (const MenuItem<T>& item : std::as_const(now))
            labels.append(item.label);
        QStringList before;
        for (int i = 0; i < menu->count(); ++i)
            before.append(menu->itemText(i));
        if (labels != before) {
            menu->clear();
            menu->addItems(labels);
        }
        *shown = now;
        const T current = binding.get();
        int chosen = -1;
        for (qsizetype i = 0; i < now.size(); ++i)
            if (now.at(i).value == current) {
                chosen = int(i);
                break;
            }
        menu->setCurrentIndex(chosen);
    });
    return menu;
}

// The list of every case of an enumeration with its label.
template <typename T>
std::function<QList<MenuItem<T>>()> fixedItems(QList<MenuItem<T>> items)
{
    return [items] { return items; };
}

// A group of rows with a divider between every two.
HubSettingsGroup* settingsGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);
