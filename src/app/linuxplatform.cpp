/*
 * Registers one implementation for each platform interface, under the type that
 * platform::service<T>() is later asked for. It must run before the objects that look services up
 * are built. Order matters inside as well: file permissions are narrowed before the settings store
 * is created over those files.
 */
#include "app/linuxplatform.h"

#include "platform/linux/gioapplicationregistry.h"
#include "platform/linux/qprocesstoolrunner.h"
#include "platform/linux/atspiaccessibility.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/linux/unavailableondevicelanguagemodel.h"
#include "platform/linux/desktopurlopener.h"
#include "platform/linux/getrandomsource.h"
#include "platform/linux/jsondefaultsstore.h"
#include "platform/linux/linuxmicrophoneauthorization.h"
#include "platform/linux/pulseaudiooutputdevicecontrol.h"
#include "platform/linux/posixuseridentity.h"
#include "platform/linux/processenvironment.h"
#include "platform/linux/qtpasteboard.h"
#include "platform/linux/qtscreens.h"
#include "platform/linux/qtaudioinput.h"
#include "platform/linux/qtkeysoundoutput.h"
#include "platform/linux/secretservicekeychain.h"
#include "platform/linux/systemclock.h"
#include "platform/linux/x11eventtaps.h"
#include "platform/linux/xtesteventposter.h"
#include "platform/linux/x11windowstack.h"
#include "platform/linux/x11workspace.h"
#include "platform/privatefiles.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"

#include <QFileInfo>

void installLinuxPlatform()
{
    platform::install<Clock>(std::make_shared<SystemClock>());
    platform::install<Environment>(std::make_shared<ProcessEnvironment>());
    // The directory around the settings file is narrowed only while MURNAVEL_DEFAULTS_FILE is
    // unset or empty. With a path of the user's own choosing, that directory may hold unrelated
    // files, whose permissions must not change.
    const QString defaultsPath = JsonDefaultsStore::standardPath();
    // What an older version left readable to others is closed before anything is read.
    if (qEnvironmentVariableIsEmpty("MURNAVEL_DEFAULTS_FILE"))
        PrivateFiles::narrowTree(QFileInfo(defaultsPath).absolutePath());
    // The application's data directory is narrowed in either case, since the variable above
    // concerns the settings file alone.
    PrivateFiles::narrowTree(AppDataDirectory::path());
    platform::install<DefaultsStore>(std::make_shared<JsonDefaultsStore>(defaultsPath));
    platform::install<Keychain>(std::make_shared<SecretServiceKeychain>());
    // KeyboardLaunch::start() uses this service together with Workspace: it compares the front
    // application's process ID with ownProcessID(), so both must number processes alike.
    platform::install<Accessibility>(std::make_shared<AtspiAccessibility>());
    platform::install<Workspace>(std::make_shared<X11Workspace>());
    platform::install<MicrophoneAuthorization>(std::make_shared<LinuxMicrophoneAuthorization>());
    // KeyboardLaunch fetches this one in its constructor, so installing the services just before
    // start() would be too late.
    platform::install<Pasteboard>(std::make_shared<QtPasteboard>());
    platform::install<SpellChecker>(std::make_shared<HunspellSpellChecker>());
    platform::install<OnDeviceLanguageModel>(std::make_shared<UnavailableOnDeviceLanguageModel>());
    platform::install<AudioInputBackend>(std::make_shared<QtAudioInputBackend>());
    platform::install<KeySoundOutput>(std::make_shared<QtKeySoundOutput>());
    platform::install<AudioOutputDeviceControl>(std::make_shared<PulseAudioOutputDeviceControl>());
    platform::install<UrlOpener>(std::make_shared<DesktopUrlOpener>());
    platform::install<SecureRandom>(std::make_shared<GetrandomSource>());
    platform::install<UserIdentity>(std::make_shared<PosixUserIdentity>());
    platform::install<ToolRunner>(std::make_shared<QProcessToolRunner>());
    platform::install<ApplicationRegistry>(std::make_shared<GioApplicationRegistry>());
    // One object is registered under two interfaces, so key events and other input events go out
    // through the same poster. A second make_shared would give each interface an instance of its
    // own.
    const auto xtest = std::make_shared<XTestEventPoster>();
    platform::install<KeyEventPoster>(xtest);
    platform::install<InputEventPoster>(xtest);
    platform::install<EventTaps>(std::make_shared<X11EventTaps>());
    platform::install<WindowStack>(std::make_shared<X11WindowStack>());
    platform::install<Screens>(std::make_shared<QtScreens>());
}
