/*
 * Builds a row of checkable buttons in one exclusive QButtonGroup, which is also the store of the
 * current index. A user's click travels from the group's idClicked to picked(), while setCurrent()
 * only alters checked states, so following the model cannot echo back as a new choice.
 */
#include "paneleditor/inspectorsegmentedpicker.h"

#include "hub/kit/hubdesigntokens.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

InspectorSegmentedPicker::InspectorSegmentedPicker(const QString& accessibleName, const QStringList& segments,
                                                   QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    const QString violet = HubDesignTokens::violet().name();
    const QString soft = HubDesignTokens::violetSoft().name();
    const QString ink = HubDesignTokens::ink().name();
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QPushButton(segments[i], this);
        button->setCheckable(true);
        button->setAccessibleName(segments[i]);
        button->setFocusPolicy(Qt::TabFocus);
        button->setMinimumHeight(26);
        // Only the outer corners are rounded: of three segments, index 0 gets 6px on the left,
        // index 2 on the right and index 1 none. A single segment gets both.
        const QString left = i == 0 ? QStringLiteral("6px") : QStringLiteral("0px");
        const QString right = i == segments.size() - 1 ? QStringLiteral("6px") : QStringLiteral("0px");
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 4px 8px;"
                                             " border-top-left-radius: %4; border-bottom-left-radius: %4;"
                                             " border-top-right-radius: %5; border-bottom-right-radius: %5; }"
                                             " QPushButton:checked { background: %3; color: white; }")
                                  .arg(soft, ink, violet, left, right));
        // The id equals the segment's index; setCurrent(), current(), segment() and picked() all
        // rely on that.
        m_group->addButton(button, i);
        row->addWidget(button, 1);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &InspectorSegmentedPicker::picked);
}

void InspectorSegmentedPicker::setCurrent(int index)
{
    if (auto* button = m_group->button(index)) {
        if (!button->isChecked())
            button->setChecked(true);
    } else if (auto* checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. An index without a button, such as -1, thereby clears the choice.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

int InspectorSegmentedPicker::current() const
{
    // This is -1 while no segment is checked.
    return m_group->checkedId();
}

QAbstractButton* InspectorSegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}
