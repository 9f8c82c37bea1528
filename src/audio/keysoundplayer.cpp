/*
 * Plays a short click for a key press, at a pitch and voice that change from press to press. The
 * first audible play() loads the samples through loadBuffers() and opens the output with
 * prepareIfNeeded(). Later presses only pick a buffer, relabel its sample rate in pitchShifted()
 * and schedule it on the next voice. Buffers and voice count are filled together once the output
 * has started, so play() and the destructor use them to tell a working player from a failed one.
 */
#include "audio/keysoundplayer.h"

#include "platform/audiofilereader.h"
#include "platform/keysoundoutput.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// The sample lives in this static library; without this call the linker may drop it.
static void initKeySoundResources()
{
    // Q_INIT_RESOURCE may not be used inside a namespace, hence a plain static function ahead of
    // the anonymous one.
    Q_INIT_RESOURCE(keysounds);
}

namespace {
const Log logger(u"key-sound");
}

KeySoundPlayer::KeySoundPlayer(std::shared_ptr<KeySoundOutput> output, QString sampleFolder,
                               std::function<double()> uniform)
    : m_output(output ? std::move(output) : platform::serviceSlot<KeySoundOutput>()),
      m_sampleFolder(std::move(sampleFolder)),
      m_uniform(uniform ? std::move(uniform) : [] { return QRandomGenerator::global()->generateDouble(); })
{
    initKeySoundResources();
}

KeySoundPlayer::~KeySoundPlayer()
{
    // m_voices is above zero only after a successful start, so an output this player never started
    // is not stopped.
    if (m_output && m_voices > 0)
        m_output->stop();
}

KeySoundPlayer& KeySoundPlayer::shared()
{
    // Built during the first call. The output slot is read at that moment, so one installed later
    // is not picked up.
    static KeySoundPlayer player;
    return player;
}

void KeySoundPlayer::play(double volume)
{
    // Exactly 0.001 is silent as well. A silent press neither triggers the preparation nor uses up
    // a voice.
    if (!(volume > minimumVolume))   // also NaN and negative volumes
        return;
    volume = std::min(volume, 1.0);
    prepareIfNeeded();
    if (!m_isPrepared || m_voices == 0 || m_buffers.empty() || !m_output || !m_output->isRunning())
        return;
    const int voice = m_nextVoice;
    m_nextVoice = (m_nextVoice + 1) % m_voices;
    // The draw may be exactly 1: with one sample that gives index 1, which the min brings back to
    // 0.
    const auto pick = std::min(std::size_t(m_uniform() * double(m_buffers.size())), m_buffers.size() - 1);
    // A draw of 0 gives 0.975, 0.5 gives 1 and 1 gives 1.025, so the pitch strays by at most 2.5
    // percent either way.
    const float factor = float(1.0 + (m_uniform() * 0.05 - 0.025));
    m_output->schedule(voice, *pitchShifted(m_buffers[pick], factor), volume);
}

std::shared_ptr<const AudioBuffer> KeySoundPlayer::pitchShifted(std::shared_ptr<const AudioBuffer> buffer, float rate)
{
    if (std::fabs(rate - 1.0f) <= 0.0001f)
        return buffer;
    // The buffer is shared between presses and const, so the new rate goes on a copy. No frames
    // are resampled: at factor 1.02, audio of 44100 Hz is merely labelled 44982 Hz.
    auto shifted = std::make_shared<AudioBuffer>(*buffer);
    shifted->format.sampleRate
        = std::max(minimumRate, std::min(maximumRate, buffer->format.sampleRate * double(rate)));
    return shifted;
}

void KeySoundPlayer::prepareIfNeeded()
{
    if (m_isPrepared)
        return;
    // Set before any work, so each early return below still counts as the one attempt.
    m_isPrepared = true;
    auto buffers = loadBuffers();
    if (buffers.empty()) {
        m_lastLoadError = QStringLiteral("No bundled key-sound samples found.");
        logger.error(u"KeySoundPlayer: no samples loaded; key sounds disabled.");
        return;
    }
    if (!m_output) {
        m_lastLoadError = QStringLiteral("Could not start audio engine: no audio output");
        logger.error(u"KeySoundPlayer engine.start() failed: %1", {pub(QStringLiteral("no audio output"))});
        return;
    }
    // The output is opened in the first sample's format. A returned value is the error text; none
    // means it runs.
    if (const auto error = m_output->start(buffers.front()->format, voiceCount)) {
        m_lastLoadError = QStringLiteral("Could not start audio engine: ") + *error;
        logger.error(u"KeySoundPlayer engine.start() failed: %1", {pub(*error)});
        return;
    }
    m_buffers = std::move(buffers);
    m_voices = voiceCount;
    m_lastLoadError.reset();
}

std::vector<std::shared_ptr<const AudioBuffer>> KeySoundPlayer::loadBuffers() const
{
    std::vector<std::shared_ptr<const AudioBuffer>> buffers;
    for (const QString& name : sampleNames) {
        QString path;
        for (const QString& extension : extensions) {
            const QString candidate = m_sampleFolder + u'/' + name + u'.' + extension;
            // The first extension that exists wins. If that file then proves unreadable, the
            // others are not tried.
            if (QFile::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            logger.error(u"KeySoundPlayer missing bundled sample '%1'", {pub(name)});
            continue;
        }
        AudioFileReader reader;
        if (!reader.open(path)) {
            logger.error(u"KeySoundPlayer failed to load '%1': %2",
                      {pub(name), pub(QStringLiteral("not a readable linear PCM audio file"))});
            continue;
        }
        if (reader.frameCount() == 0) {
            logger.error(u"KeySoundPlayer could not allocate buffer for '%1'", {pub(name)});
            continue;
        }
        auto audio = reader.readAll();
        if (!audio) {
            logger.error(u"KeySoundPlayer failed to load '%1': %2", {pub(name), pub(QStringLiteral("read error"))});
            continue;
        }
        buffers.push_back(std::make_shared<const AudioBuffer>(std::move(*audio)));
    }
    return buffers;
}
