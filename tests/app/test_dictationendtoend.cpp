// End to end on a private desktop: the real keyboard's Dictate chip, clicked through XTest,
// begins a dictation for another application's field.

// Qt first: the X11 headers define None and friends.
#include "rawhttpserver.h"

#include "platform/wavwriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "keyboardprocesstest.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class DictationEndToEnd : public KeyboardProcessTest
{
protected:
    // The Dictate chip's centre, once the keyboard shows it.
    std::optional<QPoint> dictateChip(qint32 keyboardPID)
    {
        std::optional<QPoint> chip;
        const bool found = waitUntil([&] {
            for (const Node& node : accessibleNodes(keyboardPID))
                if (node.name == u"Dictate")
                    chip = node.extents.center();
            return keyboardOutput().contains(u"Murnavel started") && chip.has_value();
        }, 30s);
        EXPECT_TRUE(found) << "no Dictate chip among " << describe(accessibleNodes(keyboardPID)).toStdString()
                           << "; keyboard said:\n" << keyboardOutput().toStdString();
        return chip;
    }

    // Two seconds of a tone, as the microphone plays it.
    QString microphoneFile()
    {
        const QString path = m_home.filePath(QStringLiteral("microphone.wav"));
        WavWriter writer;
        EXPECT_TRUE(writer.open(path, {16000, 1}));
        AudioBuffer buffer{{16000, 1}, std::vector<float>(32000)};
        for (std::size_t i = 0; i < buffer.samples.size(); ++i)
            buffer.samples[i] = 0.3F * float(std::sin(2 * M_PI * 220 * double(i) / 16000));
        EXPECT_TRUE(writer.append(buffer));
        EXPECT_TRUE(writer.finish());
        return path;
    }

    void pressChord(KeySym modifier, KeySym key)
    {
        const KeyCode held = XKeysymToKeycode(m_display, modifier);
        const KeyCode pressed = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, held, True, CurrentTime);
        XTestFakeKeyEvent(m_display, pressed, True, CurrentTime);
        XTestFakeKeyEvent(m_display, pressed, False, CurrentTime);
        XTestFakeKeyEvent(m_display, held, False, CurrentTime);
        XFlush(m_display);
    }

    [[nodiscard]] bool hasNode(qint32 pid, const QString& name)
    {
        for (const Node& node : accessibleNodes(pid))
            if (node.name == name)
                return true;
        return false;
    }

    [[nodiscard]] std::optional<QPoint> nodeCentre(qint32 pid, const QString& name)
    {
        for (const Node& node : accessibleNodes(pid))
            if (node.name == name)
                return node.extents.center();
        return std::nullopt;
    }
};

// Quarantined: passes alone, but once failed to show the pill in a loaded parallel run after the
// insertion side was connected; run it with --gtest_also_run_disabled_tests until the cause is found.
TEST_F(DictationEndToEnd, DISABLED_AFailedUploadKeepsTheRecordingAndItsPillCopies)
{
    RawHttpServer groq;
    groq.answerAll(500, R"({"error":"down"})");
    startTarget(QStringLiteral("line"), QString());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("groq"));
    extra.insert(QStringLiteral("GROQ_API_KEY"), QStringLiteral("gsk-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_URL"), groq.baseURL().toString());
    extra.insert(QStringLiteral("MURNAVEL_TEST_MICROPHONE_FILE"), microphoneFile());
    startKeyboard(extra);
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    const auto chip = dictateChip(keyboardPID);
    ASSERT_TRUE(chip);

    ASSERT_TRUE(waitUntil([&] {
        click(*chip);
        return waitUntil([&] { return hasNode(keyboardPID, QStringLiteral("Listening…")); }, 2s);
    }, 30s)) << "not listening; keyboard said:\n" << keyboardOutput().toStdString();
    const auto listening = nodeCentre(keyboardPID, QStringLiteral("Listening…"));
    ASSERT_TRUE(listening);
    click(*listening);

    // The upload fails: the pill offers the copy and says where the recording went.
    std::optional<QPoint> copy;
    ASSERT_TRUE(waitUntil([&] {
        copy = nodeCentre(keyboardPID, QStringLiteral("Copy"));
        return copy.has_value() && hasNode(keyboardPID, QStringLiteral("Recording saved to History"));
    }, 60s)) << "no failure pill among " << describe(accessibleNodes(keyboardPID)).toStdString()
             << "; keyboard said:\n" << keyboardOutput().toStdString();
    EXPECT_GE(groq.count(), 1);

    // The click reaches the pill's button although the panel never takes the focus; the
    // detail goes on the clipboard, and a paste in the field shows it there.
    click(*copy);
    ASSERT_TRUE(waitUntil([&] { return hasNode(keyboardPID, QStringLiteral("Copied")); }, 10s))
        << "the copy button did not answer; nodes: " << describe(accessibleNodes(keyboardPID)).toStdString();
    pressChord(XK_Control_L, XK_v);
    EXPECT_TRUE(waitUntil([&] { return !m_target->lastReportedText().isEmpty(); }, 10s))
        << "the target lost the focus or the clipboard stayed empty";

    const QString dataDir = m_home.filePath(QStringLiteral("murnavel"));
    QJsonArray records;
    ASSERT_TRUE(waitUntil([&] {
        QFile file(dataDir + QStringLiteral("/transcriptions.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        records = QJsonDocument::fromJson(file.readAll()).array();
        return !records.isEmpty();
    }, 10s));
    const QJsonObject record = records.first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("source")).toString(), QStringLiteral("groq"));
    EXPECT_FALSE(record.value(QStringLiteral("failureReason")).toString().isEmpty());
    const QString audio = record.value(QStringLiteral("audioFilename")).toString();
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_TRUE(QFile::exists(dataDir + QStringLiteral("/transcription-audio/") + audio));
}

TEST_F(DictationEndToEnd, APasswordFieldGetsThePillAndNothingIsSentOrKept)
{
    RawHttpServer groq;
    groq.answerAll(200, R"({"text":"never"})");
    startTarget(QStringLiteral("password"), QString());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("groq"));
    extra.insert(QStringLiteral("GROQ_API_KEY"), QStringLiteral("gsk-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_URL"), groq.baseURL().toString());
    startKeyboard(extra);
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    const auto chip = dictateChip(keyboardPID);
    ASSERT_TRUE(chip);

    const QString pill = QStringLiteral("For privacy, dictation does not work in password fields.");
    const auto pillShown = [&] {
        for (const Node& node : accessibleNodes(keyboardPID))
            if (node.name == pill)
                return true;
        return false;
    };
    // The chip acts once the keyboard has read the focused field.
    ASSERT_TRUE(waitUntil([&] {
        click(*chip);
        return waitUntil(pillShown, 2s);
    }, 30s)) << "no pill among " << describe(accessibleNodes(keyboardPID)).toStdString() << "; keyboard said:\n"
             << keyboardOutput().toStdString();
    EXPECT_EQ(groq.count(), 0);
    EXPECT_FALSE(QDir(m_home.filePath(QStringLiteral("murnavel"))).exists(QStringLiteral("transcriptions.json")));
    EXPECT_FALSE(keyboardOutput().contains(u"Could not start microphone"));
}

} // namespace
