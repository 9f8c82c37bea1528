// End to end on a private desktop: the real keyboard's Dictate chip or the dictation shortcut,
// through XTest, dictates into another application's field; the speech services are loopback
// servers here.

// Qt first: the X11 headers define None and friends.
#include "support/loopbackserver.h"
#include "transcription/streamserver.h"

#include "platform/wavwriter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>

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
    // The program's test build, whose microphone plays MURNAVEL_TEST_MICROPHONE_FILE.
    DictationEndToEnd() { m_program = QStringLiteral(MURNAVEL_MICROPHONEFILE_PATH); }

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

    void pressKeys(std::initializer_list<KeySym> keys)
    {
        QList<KeyCode> codes;
        for (const KeySym key : keys)
            codes.append(XKeysymToKeycode(m_display, key));
        for (const KeyCode code : std::as_const(codes))
            XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        for (auto it = codes.crbegin(); it != codes.crend(); ++it)
            XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
        XFlush(m_display);
    }

    // The dictation shortcut as the settings have it by default: Control-Option-Command-D,
    // which this desktop reads as Control-Alt-D.
    void pressDictationShortcut() { pressKeys({XK_Control_L, XK_Alt_L, XK_d}); }

    // How often the keyboard has said it refused to begin a dictation: before its accessibility
    // grant is known, or before it has found the field.
    [[nodiscard]] qsizetype refusals()
    {
        const QString output = keyboardOutput();
        return output.count(u"lastError: Waiting on Accessibility access")
            + output.count(u"lastError: Click the text field where you want dictation inserted");
    }

    // Presses once and waits for `answered`. Only a press the keyboard said it refused (it then
    // stays idle) is repeated: a press that is merely slow to arrive under load is never doubled,
    // as the second one would end the dictation the first began.
    [[nodiscard]] bool pressUntil(const std::function<void()>& press, const std::function<bool()>& answered)
    {
        QDeadlineTimer deadline(60s);
        while (!deadline.hasExpired()) {
            const qsizetype before = refusals();
            press();
            bool done = false;
            bool refused = false;
            waitUntil([&] {
                done = answered();
                refused = !done && refusals() > before;
                return done || refused;
            }, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
            if (done)
                return true;
            if (!refused)
                return false;
        }
        return false;
    }

    // Starts a dictation with `press` and waits until the chip listens.
    [[nodiscard]] bool startListening(qint32 keyboardPID, const std::function<void()>& press)
    {
        return pressUntil(press, [&] { return hasNode(keyboardPID, QStringLiteral("Listening…")); });
    }

    // Waits until the microphone's audio reaches the recording, so that the stop that follows
    // leaves a recording to upload.
    [[nodiscard]] bool recordingHasAudio()
    {
        const QString folder = m_home.filePath(QStringLiteral("cache/Murnavel/audio-temp"));
        return waitUntil([&] {
            QDirIterator files(folder, {QStringLiteral("murnavel-dict-*.caf")}, QDir::Files);
            while (files.hasNext())
                if (QFileInfo(files.next()).size() > 4096)
                    return true;
            return false;
        }, 30s);
    }

    // The history's records, once there is at least one.
    [[nodiscard]] QJsonArray transcriptions()
    {
        QJsonArray records;
        waitUntil([&] {
            QFile file(dataDir() + QStringLiteral("/transcriptions.json"));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            records = QJsonDocument::fromJson(file.readAll()).array();
            return !records.isEmpty();
        }, 20s);
        return records;
    }

    [[nodiscard]] Window inputFocus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        return window;
    }

    // The clipboard's text as any application on the desktop would read it.
    [[nodiscard]] std::optional<QString> clipboardText()
    {
        const Window requestor = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        const Atom property = XInternAtom(m_display, "MURNAVEL_TEST_CLIPBOARD", False);
        XConvertSelection(m_display, clipboard, utf8, property, requestor, CurrentTime);
        XFlush(m_display);
        std::optional<QString> text;
        XEvent event;
        const bool answered = waitUntil([&] {
            return XCheckTypedWindowEvent(m_display, requestor, SelectionNotify, &event) == True;
        }, 10s);
        if (answered && event.xselection.property != 0) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &remaining, &data) == Success && data) {
                text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
                XFree(data);
            }
        }
        XDestroyWindow(m_display, requestor);
        return text;
    }

    [[nodiscard]] QString dataDir() const { return m_home.filePath(QStringLiteral("murnavel")); }

    // What every dictation here needs: the microphone playing its file, the cloud's proxy (the
    // transcript's polish, tokens) on a loopback server that answers nothing useful, and no AI
    // key from the test's own environment, so that the raw transcript is what is inserted.
    [[nodiscard]] QProcessEnvironment dictationEnvironment()
    {
        m_proxy.answerAll(503, R"({"error":"offline"})");
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("MURNAVEL_TEST_MICROPHONE_FILE"), microphoneFile());
        // Where the recording is made while it lasts.
        extra.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        extra.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        extra.insert(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QString());
        extra.insert(QStringLiteral("ANTHROPIC_API_KEY"), QString());
        return extra;
    }

    LoopbackServer m_proxy;

    // A generous wait for the stream's last words: a loaded machine answers late.
    void writeDefaults()
    {
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"version": 1, "values": {"murnavel.dictation.realtimeFinishTimeout": {"type": "double", "value": 60}}})");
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

TEST_F(DictationEndToEnd, AFailedUploadKeepsTheRecordingAndItsPillCopies)
{
    LoopbackServer groq;
    groq.answerAll(500, R"({"error":"down"})");
    startTarget(QStringLiteral("line"), QString());
    QProcessEnvironment extra = dictationEnvironment();
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("groq"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_KEY"), QStringLiteral("gsk-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_URL"), groq.baseURL().toString());
    startKeyboard(extra);
    const Window field = inputFocus();   // the target's, which has had the focus since it started
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    const auto chip = dictateChip(keyboardPID);
    ASSERT_TRUE(chip);

    ASSERT_TRUE(startListening(keyboardPID, [&] { click(*chip); }))
        << "not listening; keyboard said:\n" << keyboardOutput().toStdString();
    ASSERT_TRUE(recordingHasAudio()) << "the microphone was not heard; keyboard said:\n" << keyboardOutput().toStdString();
    const auto listening = nodeCentre(keyboardPID, QStringLiteral("Listening…"));
    ASSERT_TRUE(listening);
    click(*listening);

    // The upload fails: the pill offers the copy and says where the recording went. It shows
    // for 5 s: one walk of the tree per look.
    std::optional<QPoint> copy;
    ASSERT_TRUE(waitUntil([&] {
        copy.reset();
        bool saved = false;
        for (const Node& node : accessibleNodes(keyboardPID)) {
            if (node.name == u"Copy")
                copy = node.extents.center();
            saved = saved || node.name == u"Recording saved to History";
        }
        return copy.has_value() && saved;
    }, 60s)) << "no failure pill among " << describe(accessibleNodes(keyboardPID)).toStdString()
             << "; keyboard said:\n" << keyboardOutput().toStdString();
    EXPECT_GE(groq.count(), 1);

    // The click reaches the pill's button although the panel never takes the focus: the field
    // keeps it, and the detail is on the clipboard.
    click(*copy);
    ASSERT_TRUE(waitUntil([&] { return hasNode(keyboardPID, QStringLiteral("Copied")); }, 10s))
        << "the copy button did not answer; nodes: " << describe(accessibleNodes(keyboardPID)).toStdString();
    const std::optional<QString> copied = clipboardText();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->contains(u"couldn’t be reached")) << copied->toStdString();
    EXPECT_EQ(inputFocus(), field);

    const QJsonArray records = transcriptions();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("source")).toString(), QStringLiteral("groq"));
    EXPECT_FALSE(record.value(QStringLiteral("failureReason")).toString().isEmpty());
    const QString audio = record.value(QStringLiteral("audioFilename")).toString();
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/transcription-audio/") + audio));
}

TEST_F(DictationEndToEnd, TheShortcutStreamsToAssemblyAIAndItsTurnLandsInTheField)
{
    StreamServer assemblyAI;
    assemblyAI.setGreeting(R"({"type":"Begin","id":"e2e","expires_at":0})");
    assemblyAI.setReply([](StreamServer::Connection& connection, const StreamServer::Frame& frame) {
        if (!frame.binary && frame.payload.contains("ForceEndpoint"))
            connection.send(R"({"type":"Turn","turn_order":0,"end_of_turn":true,"turn_is_formatted":true,)"
                            R"("transcript":"Streamed words arrive."})");
    });
    // The batch upload is only the fallback: it must not be needed.
    LoopbackServer batch;
    batch.answerAll(500, R"({"error":"not this way"})");
    startTarget(QStringLiteral("line"), QString());
    writeDefaults();
    QProcessEnvironment extra = dictationEnvironment();
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("assemblyai"));
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_KEY"), QStringLiteral("aai-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_REALTIME_URL"), assemblyAI.baseURL().toString());
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_URL"), batch.baseURL().toString());
    startKeyboard(extra);
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    ASSERT_TRUE(dictateChip(keyboardPID));

    ASSERT_TRUE(startListening(keyboardPID, [&] { pressDictationShortcut(); }))
        << "the shortcut did not start a dictation; keyboard said:\n" << keyboardOutput().toStdString();
    // A few frames of audio on the stream before the second press ends the dictation.
    ASSERT_TRUE(waitUntil([&] { return assemblyAI.count() == 1 && assemblyAI.last().binaries().size() >= 3; }, 30s))
        << "no audio on the stream; keyboard said:\n" << keyboardOutput().toStdString();
    pressDictationShortcut();

    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText().contains(u"Streamed words arrive."); }, 60s))
        << "the field shows \"" << m_target->lastReportedText().toStdString() << "\"; keyboard said:\n"
        << keyboardOutput().toStdString();
    const StreamServer::Connection& stream = assemblyAI.last();
    EXPECT_EQ(stream.headers.value("authorization"), QByteArray("aai-e2e"));
    EXPECT_TRUE(stream.target.contains("sample_rate=16000")) << stream.target.toStdString();
    EXPECT_TRUE(stream.texts().contains(R"({"type":"ForceEndpoint"})"));
    EXPECT_EQ(batch.count(), 0);

    const QJsonArray records = transcriptions();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("finalText")).toString(), QStringLiteral("Streamed words arrive."));
    EXPECT_EQ(record.value(QStringLiteral("source")).toString(), QStringLiteral("assemblyAI"));
    EXPECT_FALSE(record.contains(QStringLiteral("failureReason")));
    const QString audio = record.value(QStringLiteral("audioFilename")).toString();
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/transcription-audio/") + audio));
}

TEST_F(DictationEndToEnd, TextCommittedWhileSpeakingIsPolishedOnceAndThatPolishIsInserted)
{
    // The stream commits its turn while the user speaks and again, unchanged, at the end.
    const QByteArray turn = R"({"type":"Turn","turn_order":0,"end_of_turn":true,"turn_is_formatted":true,)"
                            R"("transcript":"streamed words arrive while the user still speaks"})";
    StreamServer assemblyAI;
    assemblyAI.setGreeting(R"({"type":"Begin","id":"e2e","expires_at":0})");
    bool committed = false;
    assemblyAI.setReply([&](StreamServer::Connection& connection, const StreamServer::Frame& frame) {
        if (frame.binary && !committed && connection.binaries().size() >= 3) {
            committed = true;
            connection.send(turn);
        } else if (!frame.binary && frame.payload.contains("ForceEndpoint")) {
            connection.send(turn);
        }
    });
    LoopbackServer batch;
    batch.answerAll(500, R"({"error":"not this way"})");
    startTarget(QStringLiteral("line"), QString());
    writeDefaults();
    QProcessEnvironment extra = dictationEnvironment();
    // The proxy polishes in 400 ms, as a model would answer.
    int polishes = 0;
    m_proxy.setHandler([&](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.path() != u"/v1/polish")
            return HttpResponse{503, R"({"error":"offline"})"};
        ++polishes;
        QTimer::singleShot(400, &m_proxy, [this] {
            m_proxy.release({200, R"({"output":"Streamed words arrive while the user still speaks."})"});
        });
        return std::nullopt;
    });
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("assemblyai"));
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_KEY"), QStringLiteral("aai-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_REALTIME_URL"), assemblyAI.baseURL().toString());
    extra.insert(QStringLiteral("MURNAVEL_ASSEMBLYAI_URL"), batch.baseURL().toString());
    startKeyboard(extra);
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    ASSERT_TRUE(dictateChip(keyboardPID));

    ASSERT_TRUE(startListening(keyboardPID, [&] { pressDictationShortcut(); }))
        << "the shortcut did not start a dictation; keyboard said:\n" << keyboardOutput().toStdString();
    // The turn came and its polish was asked for and answered before the user stops.
    ASSERT_TRUE(waitUntil([&] { return polishes == 1 && m_proxy.heldCount() == 0; }, 30s))
        << "no speculative polish; keyboard said:\n" << keyboardOutput().toStdString();
    QElapsedTimer stopped;
    stopped.start();
    pressDictationShortcut();

    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText().contains(u"while the user still speaks."); }, 60s))
        << "the field shows \"" << m_target->lastReportedText().toStdString() << "\"; keyboard said:\n"
        << keyboardOutput().toStdString();
    RecordProperty("stopToTextMs", int(stopped.elapsed()));
    EXPECT_EQ(polishes, 1) << "insertion polished the same text again";
    EXPECT_EQ(batch.count(), 0);
}

TEST_F(DictationEndToEnd, TwoClicksOnTheChipUploadToGroqAndTheTextLandsInTheField)
{
    LoopbackServer groq;
    groq.answerAll(200, R"({"text":"Uploaded words arrive."})");
    startTarget(QStringLiteral("line"), QString());
    QProcessEnvironment extra = dictationEnvironment();
    extra.insert(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QStringLiteral("groq"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_KEY"), QStringLiteral("gsk-e2e"));
    extra.insert(QStringLiteral("MURNAVEL_GROQ_URL"), groq.baseURL().toString());
    startKeyboard(extra);
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    const auto chip = dictateChip(keyboardPID);
    ASSERT_TRUE(chip);

    ASSERT_TRUE(startListening(keyboardPID, [&] { click(*chip); }))
        << "not listening; keyboard said:\n" << keyboardOutput().toStdString();
    ASSERT_TRUE(recordingHasAudio()) << "the microphone was not heard; keyboard said:\n" << keyboardOutput().toStdString();
    const auto listening = nodeCentre(keyboardPID, QStringLiteral("Listening…"));
    ASSERT_TRUE(listening);
    click(*listening);

    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText().contains(u"Uploaded words arrive."); }, 60s))
        << "the field shows \"" << m_target->lastReportedText().toStdString() << "\"; keyboard said:\n"
        << keyboardOutput().toStdString();
    ASSERT_EQ(groq.count(), 1);
    EXPECT_EQ(groq.requests().first().value("authorization"), std::optional<QByteArray>("Bearer gsk-e2e"));

    const QJsonArray records = transcriptions();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    EXPECT_EQ(record.value(QStringLiteral("source")).toString(), QStringLiteral("groq"));
    EXPECT_FALSE(record.value(QStringLiteral("audioFilename")).toString().isEmpty());
}

TEST_F(DictationEndToEnd, APasswordFieldGetsThePillAndNothingIsSentOrKept)
{
    LoopbackServer groq;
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
    ASSERT_TRUE(pressUntil([&] { click(*chip); }, pillShown)) << "no pill among " << describe(accessibleNodes(keyboardPID)).toStdString() << "; keyboard said:\n"
             << keyboardOutput().toStdString();
    EXPECT_EQ(groq.count(), 0);
    EXPECT_FALSE(QDir(m_home.filePath(QStringLiteral("murnavel"))).exists(QStringLiteral("transcriptions.json")));
    EXPECT_FALSE(keyboardOutput().contains(u"Could not start microphone"));
}

} // namespace
