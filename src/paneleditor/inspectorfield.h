#pragma once

#include <QWidget>

class QLabel;

// A labelled row of the inspector: the label (13 points, ink2) above the content, 4 apart.
class InspectorField : public QWidget
{
    Q_OBJECT
public:
    InspectorField(const QString& label, QWidget* content, QWidget* parent = nullptr);

    // The label as shown: a colon is added unless it already ends with ":" or "?".
    [[nodiscard]] static QString shownLabel(const QString& label);

    [[nodiscard]] QLabel* labelWidget() const { return m_label; }
    [[nodiscard]] QWidget* content() const { return m_content; }

private:
    QLabel* m_label = nullptr;
    QWidget* m_content = nullptr;
};
