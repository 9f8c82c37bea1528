/*
 * Mutes the default output device for a dictation and later undoes exactly that change.
 * muteForDictation() records the device and its old state through setPending(), which writes both
 * the member and the defaults store, and only then touches the device. restoreAfterDictation()
 * clears the record and writes the old state back. The constructor feeds a record left in the
 * store through the same restore, and the destructor calls it too.
 */
#include "audio/systemaudiomuter.h"

#include "platform/audiooutputdevicecontrol.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const Log logger(u"audio-mute");

QString twoDecimals(float v)
{
    return QString::number(double(v), 'f', 2);
}

// None when the entry is absent, is not a JSON object, names no device or holds neither value.
// Unparsable text yields an empty object and so fails the device check.
std::optional<SystemAudioMuter::Pending> readSaved(const DefaultsStore& store)
{
    const auto text = store.stringReading(SystemAudioMuter::pendingRestoreKey.toString());
    if (!text)
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(text->toUtf8()).object();
    const QString device = json.value(QStringLiteral("device")).toString();
    if (device.isEmpty())
        return std::nullopt;
    using Kind = SystemAudioMuter::Restore::Kind;
    // Any nonzero integer becomes 1, and "mute" wins if both keys are present.
    if (json.contains(QStringLiteral("mute")))
        return SystemAudioMuter::Pending{device, {Kind::mute, json.value(QStringLiteral("mute")).toInt() ? 1u : 0u, 0}};
    // Clamped because the stored number goes straight to the device: 1.7 becomes 1.
    if (json.contains(QStringLiteral("volume")))
        return SystemAudioMuter::Pending{
            device, {Kind::volume, 0, float(qBound(0.0, json.value(QStringLiteral("volume")).toDouble(), 1.0))}};
    return std::nullopt;
}

} // namespace

SystemAudioMuter::SystemAudioMuter(std::shared_ptr<AudioOutputDeviceControl> audio)
    : m_audio(audio ? std::move(audio) : platform::serviceSlot<AudioOutputDeviceControl>())
{
    if (!m_audio)
        qFatal("SystemAudioMuter needs an AudioOutputDeviceControl");
    if (auto saved = readSaved(platform::service<DefaultsStore>())) {
        logger.notice(u"restoring output left silenced by an earlier run");
        // Assigned directly rather than through setPending(), as the store already holds this
        // record; the restore removes it.
        m_pending = std::move(saved);
        restoreAfterDictation();
    } else {
        // Clears an entry that readSaved() could not use.
        platform::service<DefaultsStore>().remove(pendingRestoreKey.toString());
    }
}

SystemAudioMuter::~SystemAudioMuter()
{
    restoreAfterDictation();
}

void SystemAudioMuter::setPending(std::optional<Pending> pending)
{
    m_pending = std::move(pending);
    auto& store = platform::service<DefaultsStore>();
    if (!m_pending) {
        store.remove(pendingRestoreKey.toString());
        return;
    }
    // Just one of the two keys is written, and readSaved() tells the kind by it:
    // {"device":"X","volume":0.5} for a volume record.
    QJsonObject json{{QStringLiteral("device"), m_pending->deviceID}};
    if (m_pending->restore.kind == Restore::Kind::mute)
        json.insert(QStringLiteral("mute"), int(m_pending->restore.mute));
    else
        json.insert(QStringLiteral("volume"), double(m_pending->restore.volume));
    store.setValue(pendingRestoreKey.toString(),
                   QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

void SystemAudioMuter::muteForDictation()
{
    // A second mute would read the silenced state as the user's own and overwrite the real one,
    // leaving the output silent after the restore.
    if (m_pending)
        return;
    const auto device = m_audio->defaultOutputDeviceID();
    if (!device) {
        logger.notice(u"muteForDictation: no default output device");
        return;
    }
    // A device that was already muted is recorded as 1, so the restore leaves it muted.
    if (const auto was = m_audio->getDeviceMute(*device)) {
        // Saved before the write: if the write lands and we die, the next run still restores.
        setPending(Pending{*device, {Restore::Kind::mute, *was, 0}});
        m_audio->setDeviceMute(*device, 1);
        logger.notice(u"muted system output via device mute for dictation (was %1)", {pub(qint64(*was))});
        return;
    }
    if (const auto was = m_audio->getMainVolume(*device)) {
        // Saved before the write here too, for the same reason as the mute switch.
        setPending(Pending{*device, {Restore::Kind::volume, 0, *was}});
        m_audio->setMainVolume(*device, 0.0f);
        logger.notice(u"device mute unsupported; muted via volume=0 (was %1)", {pub(twoDecimals(*was))});
        return;
    }
    logger.notice(u"muteForDictation: neither device mute nor main volume supported on this output device");
}

void SystemAudioMuter::restoreAfterDictation()
{
    if (!m_pending)
        return;
    // Copied because the next line empties m_pending.
    const Pending pending = *m_pending;
    setPending(std::nullopt);   // at most one restore per mute
    // The restore targets the recorded device, even if the default has changed since. The record
    // is already cleared, so a device that is gone is not tried again later.
    if (!m_audio->isDeviceAlive(pending.deviceID)) {
        logger.notice(u"restoreAfterDictation: muted output device is gone; dropping restore");
        return;
    }
    if (pending.restore.kind == Restore::Kind::mute) {
        m_audio->setDeviceMute(pending.deviceID, pending.restore.mute);
        logger.notice(u"restored device mute state to %1", {pub(qint64(pending.restore.mute))});
    } else {
        m_audio->setMainVolume(pending.deviceID, pending.restore.volume);
        logger.notice(u"restored volume to %1", {pub(twoDecimals(pending.restore.volume))});
    }
}
