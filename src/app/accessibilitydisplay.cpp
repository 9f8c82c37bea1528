/*
 * Keeps a copy of the desktop's display options and emits one signal for each that differs when
 * the source reports a change. Without a source the copy keeps its initial values and refresh()
 * does nothing.
 */
#include "app/accessibilitydisplay.h"

AccessibilityDisplay::AccessibilityDisplay(std::unique_ptr<DisplayOptionsSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
    if (!m_source)
        return;
    // The first values arrive without a signal, so listeners must read the getters once when they
    // start.
    m_options = m_source->read();
    connect(m_source.get(), &DisplayOptionsSource::changed, this, &AccessibilityDisplay::refresh);
}

AccessibilityDisplay::~AccessibilityDisplay() = default;

void AccessibilityDisplay::refresh()
{
    if (!m_source)
        return;
    const DisplayOptions now = m_source->read();
    // Only real changes are announced, so views are not redrawn for a notice that changed nothing.
    if (now.reduceMotion != m_options.reduceMotion) {
        // Stored before the signal, so a slot that calls the getter sees the new value. Options
        // further down still hold their old values at that moment.
        m_options.reduceMotion = now.reduceMotion;
        Q_EMIT reduceMotionChanged(now.reduceMotion);
    }
    if (now.reduceTransparency != m_options.reduceTransparency) {
        m_options.reduceTransparency = now.reduceTransparency;
        Q_EMIT reduceTransparencyChanged(now.reduceTransparency);
    }
    if (now.increaseContrast != m_options.increaseContrast) {
        m_options.increaseContrast = now.increaseContrast;
        Q_EMIT increaseContrastChanged(now.increaseContrast);
    }
    if (now.differentiateWithoutColor != m_options.differentiateWithoutColor) {
        m_options.differentiateWithoutColor = now.differentiateWithoutColor;
        Q_EMIT differentiateWithoutColorChanged(now.differentiateWithoutColor);
    }
}
