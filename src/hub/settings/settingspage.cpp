/*
 * Base page and control builders that keep widgets in step with the stored settings. The toggle
 * and slider builders register a reader that pulls the stored value into the control, and connect
 * the control's signal to the binding's set(). A session change passes through HubLiveRefresh to
 * refresh(), which runs the readers in the order they were added. While m_refreshing is set,
 * control signals write nothing back.
 */
#include "hub/settings/settingspage.h"

#include "hub/hubliverefresh.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubsurfaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

SettingsPage::SettingsPage(HubSession& session, SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_session(session), m_services(services)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    m_column->setAlignment(Qt::AlignTop);
    auto* live = new HubLiveRefresh(this, [this] { refresh(); });
    connect(&session, &HubSession::changed, live, &HubLiveRefresh::request);
}

void SettingsPage::refresh()
{
    // A nested run would clear the flag while the outer loop is still filling controls.
    if (m_refreshing)
        return;
    m_refreshing = true;
    for (const auto& read : std::as_const(m_readers))
        read();
    m_refreshing = false;
}

void SettingsPage::onRefresh(std::function<void()> read)
{
    // Restored rather than cleared afterwards, so a call made during a refresh leaves the flag
    // set.
    const bool was = m_refreshing;
    m_refreshing = true;
    read();
    m_refreshing = was;
    m_readers.append(std::move(read));
}

namespace SettingsFormat {

std::optional<qint64> wholePart(double value)
{
    // 2^53: every double above it is whole anyway, and it is far inside qint64.
    if (!std::isfinite(value) || std::abs(value) > 9007199254740992.0)
        return std::nullopt;
    // 12.9 gives 12 and -3.7 gives -3. The check above must come first, as casting an out-of-range
    // double is undefined.
    return qint64(std::trunc(value));
}

QString whole(double value, const QString& suffix)
{
    const std::optional<qint64> n = wholePart(value);
    return n ? QString::number(*n) + suffix : missing;
}

QString percent(double fraction)
{
    return whole(fraction * 100, QStringLiteral("%"));
}

QString factor(double value)
{
    if (!std::isfinite(value))
        return missing;
    return QString::asprintf("%.2f", value) + QStringLiteral("×");
}

} // namespace SettingsFormat

HubToggle* boundToggle(SettingsPage* page, const SettingBinding<bool>& binding, const QString& name)
{
    auto* toggle = new HubToggle(page);
    toggle->setAccessibleName(name);
    // clicked() is the user's (or an assistive technology's) flip, never a refresh.
    QObject::connect(toggle, &QAbstractButton::clicked, page, [page, binding](bool on) {
        if (!page->isRefreshing())
            binding.set(on);
    });
    // The page keeps this reader and its bare pointer, so the toggle must live as long as the
    // page.
    page->onRefresh([toggle, binding] { toggle->setChecked(binding.get()); });
    return toggle;
}

BoundSlider boundSlider(SettingsPage* page, const SettingBinding<double>& binding, double minimum, double maximum,
                        double step, int sliderWidth, std::function<QString()> label, int labelWidth,
                        const QString& name)
{
    BoundSlider made;
    made.widget = new QWidget(page);
    auto* row = new QHBoxLayout(made.widget);
    row->setContentsMargins(0, 0, 0, 0);
    made.slider = new QSlider(Qt::Horizontal, made.widget);
    made.slider->setAccessibleName(name);
    made.slider->setFixedWidth(sliderWidth);
    // QSlider holds integers, so it counts steps: 0.5 to 2.0 by 0.1 gives 15 steps, and index 7
    // stands for 1.2. `step` must not be zero.
    const int steps = int(std::lround((maximum - minimum) / step));
    made.slider->setRange(0, steps);
    made.slider->setSingleStep(1);
    made.slider->setPageStep(std::max(1, steps / 10));
    made.valueLabel = new QLabel(made.widget);
    made.valueLabel->setFixedWidth(labelWidth);
    made.valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    styleHubLabel(made.valueLabel, 10, QFont::Normal, HubDesignTokens::ink3(), HubFontDesign::monospaced);
    row->addWidget(made.slider);
    row->addWidget(made.valueLabel);
    QSlider* slider = made.slider;
    QObject::connect(slider, &QSlider::valueChanged, page, [page, binding, minimum, maximum, step](int index) {
        if (page->isRefreshing())
            return;
        // Whole steps from the minimum, without the float noise of the multiplication.
        const double value = std::round((minimum + index * step) * 1e6) / 1e6;
        // Rounding the step count can overshoot: 0 to 1 by 0.6 gives 2 steps, and index 2 would be
        // 1.2, so it is held at 1.
        binding.set(std::clamp(value, minimum, maximum));
    });
    QLabel* valueLabel = made.valueLabel;
    page->onRefresh([slider, valueLabel, binding, label, minimum, step, steps] {
        const double value = binding.get();
        // A value that is not finite leaves the handle where it is. One between steps is shown at
        // the nearest step but not written back: 1.23 in the range above sits at index 7 and stays
        // 1.23.
        if (std::isfinite(value))
            slider->setValue(std::clamp(int(std::lround((std::clamp(value, minimum, minimum + steps * step) - minimum) / step)), 0, steps));
        valueLabel->setText(label());
    });
    return made;
}

// Dividers go before each row but the first: three rows get two, an empty list gets none.
HubSettingsGroup* settingsGroup(const QList<QWidget*>& rows, QWidget* parent)
{
    auto* group = new HubSettingsGroup(parent);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            group->addRow(new HubDivider(group));
        group->addRow(rows.at(i));
    }
    return group;
}
