#pragma once

#include <QObject>

class QVariantAnimation;

// The keyboard's one hover language: a progress from 0 (at rest) to 1 (hovered), eased out over
// 0.12 s, or set at once when motion is reduced. The owner repaints on progressChanged().
class HoverAnimator final : public QObject
{
    Q_OBJECT
public:
    explicit HoverAnimator(QObject* parent = nullptr);

    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] double progress() const { return m_progress; }
    void setHovering(bool hovering, bool reduceMotion);
    // Whether any hover fade in the application is running now.
    [[nodiscard]] static bool anyRunning();

Q_SIGNALS:
    void progressChanged();

private:
    bool m_hovering = false;
    double m_progress = 0;
    QVariantAnimation* m_animation = nullptr;
};
