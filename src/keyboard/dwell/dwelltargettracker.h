#pragma once

#include "dwell/dwellcontroller.h"

#include <QObject>
#include <QPointer>

// Feeds the dwell controller's registry from the widgets marked as dwell targets (object name
// = identifier, "dwellRole" property, invokable dwellFire()), through one application-wide
// event filter: shown widgets register their action, the pointer entering and leaving marks
// them hovered, hidden or destroyed ones unregister. It also answers the controller's question
// for live frames: the marked widgets of an own window, each clipped to what it shows, in
// y-up screen coordinates.
class DwellTargetTracker : public QObject, public DwellTargetFrames
{
    Q_OBJECT
public:
    explicit DwellTargetTracker(DwellController& dwell, QObject* parent = nullptr);
    ~DwellTargetTracker() override;

    [[nodiscard]] DwellFrames liveFrames(const QString& windowIdentifier) const override;
    // Registers the marked widgets already shown (those shown before the tracker existed).
    void registerShownTargets();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<DwellController> m_dwell;
};
