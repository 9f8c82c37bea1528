#include "main/platformoverrides.h"

#include "support/fakes/platform/fakeaudioinput.h"
#include "platform/service.h"

// The end-to-end tests' build of the program: MURNAVEL_TEST_MICROPHONE_FILE names a recording
// that the microphone plays; without it, or when it cannot be read, the real microphone stays.
void installPlatformOverrides()
{
    const QString file = qEnvironmentVariable("MURNAVEL_TEST_MICROPHONE_FILE");
    if (file.isEmpty())
        return;
    auto microphone = std::make_shared<FakeAudioInputBackend>();
    if (microphone->loadMicrophoneFile(file)) {
        microphone->setAutoPlay(true);
        platform::install<AudioInputBackend>(microphone);
    }
}
