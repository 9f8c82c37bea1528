#pragma once

#include <QLabel>

// The heading of an inspector section: 18 points, semibold, in ink.
class InspectorSectionTitle : public QLabel
{
    Q_OBJECT
public:
    explicit InspectorSectionTitle(const QString& text, QWidget* parent = nullptr);
};
