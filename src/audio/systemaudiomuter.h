#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class AudioOutputDeviceControl;

// Silences the default output device while the user dictates and puts back exactly what it
// changed: the device's mute switch where it has one, else its main volume.
//
// What to put back is also kept in the defaults store until the restore, so that output left
// silent by a run that died is restored when the next run creates its muter. Destroying the
// muter (at termination) restores too. Main thread only.
class SystemAudioMuter
{
public:
    struct Restore
    {
        enum class Kind { mute, volume };
        Kind kind = Kind::mute;
        quint32 mute = 0;     // the mute value before muting
        float volume = 0;     // the main volume before muting

        friend bool operator==(const Restore&, const Restore&) = default;
    };
    struct Pending
    {
        QString deviceID;
        Restore restore;

        friend bool operator==(const Pending&, const Pending&) = default;
    };

    static constexpr QStringView pendingRestoreKey = u"murnavel.pendingAudioMuteRestore";

    // Uses the installed AudioOutputDeviceControl when `audio` is null. Restores what an
    // earlier run left muted.
    explicit SystemAudioMuter(std::shared_ptr<AudioOutputDeviceControl> audio = nullptr);
    ~SystemAudioMuter();
    SystemAudioMuter(const SystemAudioMuter&) = delete;
    SystemAudioMuter& operator=(const SystemAudioMuter&) = delete;

    void muteForDictation();
    void restoreAfterDictation();

    [[nodiscard]] const std::optional<Pending>& pending() const { return m_pending; }

private:
    void setPending(std::optional<Pending> pending);

    std::shared_ptr<AudioOutputDeviceControl> m_audio;
    std::optional<Pending> m_pending;
};
