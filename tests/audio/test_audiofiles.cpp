/*
 * Checks the audio file classes against the bytes on disk as well as against each other. CAF
 * output is compared field by field and then read back, WAV input is assembled by hand in several
 * encodings, and WAV output is unpacked by readWav(). Cut, unclosed, foreign and missing files
 * cover the failure paths. The files go into the test's home or the temporary audio folder, whose
 * place follows the environment.
 */
#include "audiotestsupport.h"

#include "platform/audiofilereader.h"
#include "platform/audiotempfolder.h"
#include "platform/cafwriter.h"
#include "platform/wavwriter.h"
#include "support/testplatform.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace audiotest;

namespace {

// CAF stores its header fields big-endian. The caller must make sure that 4 bytes, or 8 for be64,
// exist from `at` on.
quint32 be32(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint64 be64(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint64>(b.constData() + at); }

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST(CafWriter, WritesHeaderDescAndDataChunksThatParseBack)
{
    const QString path = AudioTempFolder::newFilePath(u"caf");
    const AudioBuffer audio = sine(48000, 2, 440, 0.1);
    CafWriter writer;
    ASSERT_TRUE(writer.open(path, audio.format));
    ASSERT_TRUE(writer.append(audio));
    // The same 4800 frames a second time, to show that append() continues the data chunk: 9600
    // frames in all.
    ASSERT_TRUE(writer.append(audio));
    writer.close();
    EXPECT_EQ(writer.framesWritten(), 2 * 4800);

    const QByteArray b = readBytes(path);
    EXPECT_EQ(b.mid(0, 4), "caff");
    EXPECT_EQ(b.mid(4, 4), QByteArray("\x00\x01\x00\x00", 4));   // version 1, no flags
    EXPECT_EQ(b.mid(8, 4), "desc");
    EXPECT_EQ(be64(b, 12), 32u);
    double rate;
    const quint64 rateBits = be64(b, 20);
    // The rate is a big-endian double: its bits are swapped as an integer first and then copied
    // into a double unchanged.
    std::memcpy(&rate, &rateBits, 8);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(b.mid(28, 4), "lpcm");
    EXPECT_EQ(be32(b, 32), 3u);    // float, little-endian
    EXPECT_EQ(be32(b, 36), 8u);    // bytes per packet
    EXPECT_EQ(be32(b, 40), 1u);    // frames per packet
    EXPECT_EQ(be32(b, 44), 2u);    // channels
    EXPECT_EQ(be32(b, 48), 32u);   // bits
    EXPECT_EQ(b.mid(52, 4), "data");
    // The chunk's size includes the 4 byte edit count before the samples: 4 + 9600 frames * 8
    // bytes = 76804.
    EXPECT_EQ(be64(b, 56), quint64(4 + 9600 * 8));
    // The 68 bytes before the samples are 8 of file header, 12 + 32 of the desc chunk, 12 of the
    // data chunk's header and 4 of edit count.
    EXPECT_EQ(b.size(), 68 + 9600 * 8);

    AudioFileReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.format(), (AudioFormat{48000, 2}));
    ASSERT_EQ(reader.frameCount(), 9600);
    const auto back = reader.readAll();
    ASSERT_TRUE(back);
    for (qint64 f : {0, 1, 1234, 4799})
        EXPECT_EQ(back->sample(f + 4800, 1), audio.sample(f, 1));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(CafWriter, AFileNeverClosedStillReadsToItsEnd)
{
    const QString path = AudioTempFolder::newFilePath(u"caf");
    {
        CafWriter writer;
        ASSERT_TRUE(writer.open(path, {44100, 1}));
        ASSERT_TRUE(writer.append(constant(44100, 1, 1000, 0.25f)));
        // Copied while the writer is still open, so the copy holds only what append() had already
        // passed to the file, with the size field not yet filled in.
        QFile::copy(path, path + QStringLiteral(".crash"));   // as a crash would leave it
    }
    const QByteArray b = readBytes(path + QStringLiteral(".crash"));
    // A size of -1 means that the data runs to the end of the file; the reader has to work out the
    // 1000 frames from the file's length.
    EXPECT_EQ(be64(b, 56), quint64(-1));
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(path + QStringLiteral(".crash")));
    EXPECT_EQ(reader.frameCount(), 1000);
}

TEST(CafWriter, RefusesAnExistingFileOrAnUnusableFormat)
{
    const QString path = AudioTempFolder::newFilePath(u"caf");
    testplatform::writeFile(path, "keep");
    CafWriter writer;
    EXPECT_FALSE(writer.open(path, {48000, 1}));
    // The refused open must not have truncated the file either.
    EXPECT_EQ(readBytes(path), "keep");
    EXPECT_FALSE(writer.open(AudioTempFolder::newFilePath(u"caf"), {0, 1}));
}

TEST(AudioTempFolder, IsPrivateAndNamesFilesFreshly)
{
    const QString a = AudioTempFolder::newFilePath(u"caf");
    const QString b = AudioTempFolder::newFilePath(u"caf");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(testplatform::homePath() + QStringLiteral("/.cache/Murnavel/audio-temp/")));
    static const QRegularExpression name(
        QStringLiteral("^murnavel-dict-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.caf$"));
    EXPECT_TRUE(name.match(QFileInfo(a).fileName()).hasMatch()) << a.toStdString();
    const auto perms = QFileInfo(AudioTempFolder::path()).permissions();
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), 0);

    // The variable changes after path() was already used, so this also shows that the folder is
    // worked out again and not remembered.
    testplatform::environment().set(QStringLiteral("XDG_CACHE_HOME"), testplatform::homePath() + QStringLiteral("/c"));
    EXPECT_TRUE(AudioTempFolder::path().startsWith(testplatform::homePath() + QStringLiteral("/c/Murnavel/")));
}

TEST(AudioFileReader, ReadsTheEncodingsRecordingsAndSamplesCome)
{
    // Hand-made headers: every encoding reads back as the same float values.
    auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    auto wav = [&](quint16 tag, quint16 bits, const QByteArray& data, bool extensible) {
        QByteArray fmt = le16(extensible ? 0xFFFE : tag) + le16(1) + le32(8000) + le32(8000 * bits / 8)
            + le16(bits / 8) + le16(bits);
        // The extensible form adds 2 + 2 + 4 + 2 + 14 = 24 bytes to the basic 16. The outer tag is
        // then 0xFFFE, and the real encoding stands in the first two bytes of the sub-format
        // field.
        if (extensible)
            fmt += le16(22) + le16(bits) + le32(4) + le16(tag) + QByteArray(14, 0);
        // A chunk the reader has to skip stands before the data. Its length of 3 is odd, so a pad
        // byte follows that the length does not count; a reader that ignores the padding would
        // look for "data" one byte too early.
        const QByteArray body = "WAVEfmt " + le32(quint32(fmt.size())) + fmt + "LIST" + le32(3) + "abc" + QByteArray(1, 0)
            + "data" + le32(quint32(data.size())) + data;
        return "RIFF" + le32(quint32(body.size())) + body;
    };
    QByteArray int16(4, 0), int24(6, 0), float32(8, 0);
    // Full scale is 32768, so 16384 is 0.5 and -32768 is exactly -1, the same values as in the
    // other encodings.
    qToLittleEndian(qint16(16384), int16.data());
    qToLittleEndian(qint16(-32768), int16.data() + 2);
    int24[2] = 0x40;                                   // 0x400000 = 0.5
    int24[3] = 0; int24[4] = 0; int24[5] = char(0x80); // -1
    qToLittleEndian(0.5f, float32.data());
    qToLittleEndian(-1.0f, float32.data() + 4);

    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"wav int16", wav(1, 16, int16, false)},
        {"wav int24", wav(1, 24, int24, false)},
        {"wav float32", wav(3, 32, float32, false)},
        {"wav extensible int16", wav(1, 16, int16, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testplatform::homePath() + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".wav");
        testplatform::writeFile(path, c.bytes);
        AudioFileReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.format(), (AudioFormat{8000, 1}));
        const auto audio = reader.readAll();
        ASSERT_TRUE(audio);
        // Two samples and no more: neither the skipped chunk nor the header may leak into the
        // audio.
        ASSERT_EQ(audio->samples.size(), 2u);
        EXPECT_FLOAT_EQ(audio->samples[0], 0.5f);
        EXPECT_FLOAT_EQ(audio->samples[1], -1.0f);
    }
}

TEST(AudioFileReader, RejectsWhatIsNotLinearPcmAndReportsShortData)
{
    const QString notAudio = testplatform::homePath() + QStringLiteral("/notes.txt");
    testplatform::writeFile(notAudio, "hello, this is not audio at all");
    AudioFileReader reader;
    EXPECT_FALSE(reader.open(notAudio));
    EXPECT_FALSE(reader.open(testplatform::homePath() + QStringLiteral("/missing.caf")));

    // A closed CAF whose data was cut: the header promises more than the file holds.
    const QString path = AudioTempFolder::newFilePath(u"caf");
    writeCaf(path, constant(48000, 1, 20000, 0.1f));
    QFile f(path);
    // Keeps the 68 byte header and 10000 of the 20000 mono frames of 4 bytes.
    ASSERT_TRUE(f.resize(68 + 10000 * 4));
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.frameCount(), 20000);
    ASSERT_TRUE(reader.read(8000));
    // After the first 8000 frames only 2000 are left of the 8000 asked for, and the reader reports
    // failure instead of a shorter buffer.
    EXPECT_FALSE(reader.read(8000));
}

TEST(WavWriter, ClipsToFullScaleAndWritesSizes)
{
    const QString path = AudioTempFolder::newFilePath(u"wav");
    WavWriter writer;
    ASSERT_TRUE(writer.open(path, {22050, 2}));
    AudioBuffer b;
    b.format = {22050, 2};
    // Three stereo frames: silence and both ends of the range, then values beyond it on either
    // side.
    b.samples = {0.0f, 1.0f, -1.0f, 1.5f, -7.0f, 0.5f};
    ASSERT_TRUE(writer.append(b));
    ASSERT_TRUE(writer.finish());
    const WavFile w = readWav(path);
    // 6 samples * 2 bytes = 12 bytes of data; the RIFF size adds the 36 header bytes that follow
    // its own field.
    EXPECT_EQ(w.riffSize, 36u + 12u);
    EXPECT_EQ(w.dataSize, 12u);
    EXPECT_EQ(w.byteRate, 22050u * 4u);
    EXPECT_EQ(w.blockAlign, 4);
    // The scale is 32767 on both sides, so -1 becomes -32767 and not -32768. 0.5 gives 16383.5,
    // which is rounded to 16384, and 1.5 and -7 are held at the ends.
    EXPECT_EQ(w.samples, (std::vector<qint16>{0, 32767, -32767, 32767, -32767, 16384}));
}
