#pragma once

#include <memory>

class ChromeSession;
class DictationIndicatorHost;
class FocusedAppReader;
class MurnavelController;
class QObject;
class SystemAudioMuter;
class UserPreferences;
struct ShellHooks;

// Puts dictation into the running application: the controller's session over the
// application's reader and audio muter, the shell's shortcut and indicator hooks, and the
// indicator's panel.
namespace DictationLaunch {

void installSession(MurnavelController& controller, FocusedAppReader* reader, SystemAudioMuter* muter,
                    ShellHooks& hooks);
[[nodiscard]] std::unique_ptr<DictationIndicatorHost> makeIndicatorHost(MurnavelController& controller,
                                                                        UserPreferences& preferences,
                                                                        ChromeSession& chrome);
// Our focused, editable text widget that is no password field, in an active window of ours
// other than the keyboard's panels; null otherwise.
[[nodiscard]] QObject* ownTextTarget();

} // namespace DictationLaunch
