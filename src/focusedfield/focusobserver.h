#pragma once

#include "platform/accessibility.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Turns application switches, focus and selection moves in the frontmost application, and any
// key press or mouse click anywhere into a few callbacks, so the typing controller knows when
// to re-read the field. It never reads text, and nothing about a physical key is passed on.
//
// Bound to the frontmost application other than this one ("observing"), or to nothing
// ("idle": not trusted, nothing in front, or this application in front). Every activation
// rebinds from scratch; a focus move inside the observed application only moves the
// selection registration. Accessibility notifications reach `onChange` through a queued hop,
// so it can fire several times for one user action.
class FocusObserver : public QObject
{
    Q_OBJECT
public:
    FocusObserver(std::function<void()> onChange, std::function<void(qint32)> onForeignAppActivated = {},
                  std::function<void()> onGlobalMouseDown = {}, std::function<void()> onGlobalMouseUp = {},
                  QObject* parent = nullptr);
    ~FocusObserver() override;

    void rebindToFrontmost();

    [[nodiscard]] std::optional<qint32> observedPID() const { return m_observedPID; }
    [[nodiscard]] bool isObserving() const { return m_axObserver != nullptr; }

private:
    void applicationActivated(qint32 processID);
    void rebindSelectionObserverToFocusedElement();
    void notificationArrived(const QString& name);

    std::function<void()> m_onChange;
    std::function<void(qint32)> m_onForeignAppActivated;
    std::function<void()> m_onGlobalMouseDown;
    std::function<void()> m_onGlobalMouseUp;
    std::unique_ptr<AXObserver> m_axObserver;
    std::optional<qint32> m_observedPID;
    AXElementRef m_observedApplication;
    AXElementRef m_observedTextElement;
};

// The frontmost application's name, identifier and focused window title, for the keyboard's
// context header and to name the typing target.
struct FocusedAppContext
{
    QString appName;
    std::optional<QString> bundleID;
    std::optional<QString> windowTitle;

    [[nodiscard]] static FocusedAppContext current();
    friend bool operator==(const FocusedAppContext&, const FocusedAppContext&) = default;
};
