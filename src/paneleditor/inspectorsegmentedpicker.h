#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of joined choices of which one is current. `picked` is sent for the user's choices
// only; setCurrent() follows the model without sending it.
class InspectorSegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    InspectorSegmentedPicker(const QString& accessibleName, const QStringList& segments, QWidget* parent = nullptr);

    void setCurrent(int index);
    [[nodiscard]] int current() const;
    [[nodiscard]] QAbstractButton* segment(int index) const;

Q_SIGNALS:
    void picked(int index);

private:
    QButtonGroup* m_group = nullptr;
};
