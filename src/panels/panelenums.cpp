/*
 * Maps each system event to a fixed English label through a switch without a default, which lets
 * compilers that check enumerations warn here when an event is added.
 */
#include "panels/panelenums.h"

QString displayName(SystemEvent event)
{
    switch (event) {
    case SystemEvent::brightnessDown: return QStringLiteral("Brightness down");
    case SystemEvent::brightnessUp: return QStringLiteral("Brightness up");
    case SystemEvent::previous: return QStringLiteral("Previous track");
    case SystemEvent::playPause: return QStringLiteral("Play / pause");
    case SystemEvent::next: return QStringLiteral("Next track");
    case SystemEvent::mute: return QStringLiteral("Mute");
    case SystemEvent::volumeDown: return QStringLiteral("Volume down");
    case SystemEvent::volumeUp: return QStringLiteral("Volume up");
    case SystemEvent::missionControl: return QStringLiteral("Overview");
    case SystemEvent::spotlight: return QStringLiteral("App launcher");
    case SystemEvent::screenshot: return QStringLiteral("Screenshot");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}
