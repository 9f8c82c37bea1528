#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate circular progress indicator (16 points, drawn at 0.85 of that).
class BusySpinner final : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    double m_angle = 0;
    QVariantAnimation* m_spin;
};
