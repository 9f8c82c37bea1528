#pragma once

#include "keyboard/displayoptions.h"

#include <QObject>

#include <memory>

// Where the desktop's accessibility display options come from.
class DisplayOptionsSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DisplayOptionsSource() override = default;
    [[nodiscard]] virtual DisplayOptions read() const = 0;

Q_SIGNALS:
    // The desktop says an option may have changed.
    void changed();
};

// The desktop's reduce-motion, reduce-transparency, increase-contrast and
// differentiate-without-colour options as observable values that follow the desktop's changes.
class AccessibilityDisplay : public QObject
{
    Q_OBJECT
public:
    explicit AccessibilityDisplay(std::unique_ptr<DisplayOptionsSource> source, QObject* parent = nullptr);
    ~AccessibilityDisplay() override;

    [[nodiscard]] bool reduceMotion() const { return m_options.reduceMotion; }
    [[nodiscard]] bool reduceTransparency() const { return m_options.reduceTransparency; }
    [[nodiscard]] bool increaseContrast() const { return m_options.increaseContrast; }
    [[nodiscard]] bool differentiateWithoutColor() const { return m_options.differentiateWithoutColor; }
    [[nodiscard]] const DisplayOptions& options() const { return m_options; }

    // Re-reads the options and announces only those that changed, in the order above.
    void refresh();

Q_SIGNALS:
    void reduceMotionChanged(bool value);
    void reduceTransparencyChanged(bool value);
    void increaseContrastChanged(bool value);
    void differentiateWithoutColorChanged(bool value);

private:
    std::unique_ptr<DisplayOptionsSource> m_source;
    DisplayOptions m_options;
};
