#pragma once

#include "support/asynctest.h"
#include "support/testplatform.h"

#include "account/idtokencache.h"
#include "platform/audiotempfolder.h"
#include "platform/log.h"
#include "transcription/batchhttp.h"
#include "transcription/pendingcleanups.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

// The providers and the proxy played by one loopback server, each under its own path prefix
// (kept by the clients), and a short 44.1 kHz WAV recording.
class TranscriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PendingCleanups::resetForTesting();
        AuthTokens::cache().clear();
        LogStore::shared().clear();
        const QString base = server.baseURL().toString();
        env().set(QStringLiteral("MURNAVEL_ELEVENLABS_URL"), base + QStringLiteral("/el"));
        env().set(QStringLiteral("MURNAVEL_ASSEMBLYAI_URL"), base + QStringLiteral("/aai"));
        env().set(QStringLiteral("MURNAVEL_GROQ_URL"), base + QStringLiteral("/groq"));
        env().set(QStringLiteral("MURNAVEL_DEEPINFRA_URL"), base + QStringLiteral("/di"));
        env().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), base + QStringLiteral("/proxy"));
        recording = testplatform::homePath() + QStringLiteral("/recording.wav");
        testplatform::writeFile(recording, wav(44100, 2205));
    }

    void TearDown() override
    {
        // Let any detached deletion end against this test's server.
        spinUntil([] { return PendingCleanups::running() == 0; });
        AuthTokens::cache().clear();
    }

    static FakeEnvironment& env() { return testplatform::environment(); }

    // 16-bit mono PCM: a quiet ramp, so conversion has something to resample.
    static QByteArray wav(int rate, int frames)
    {
        QByteArray data;
        for (int i = 0; i < frames; ++i) {
            const qint16 sample = qint16((i % 200) * 40 - 4000);
            data.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
        }
        auto u32 = [](quint32 v) {
            QByteArray out;
            for (int shift = 0; shift < 32; shift += 8)
                out.append(char((v >> shift) & 0xff));
            return out;
        };
        auto u16 = [](quint16 v) { return QByteArray().append(char(v & 0xff)).append(char(v >> 8)); };
        return "RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(quint32(rate)) +
               u32(quint32(rate * 2)) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data;
    }

    // A token the proxy routes may send: it expires `secondsLeft` from the clock's now.
    static void signIn(const QString& token, int secondsLeft)
    {
        AuthTokens::cache().set(token, testplatform::clock().now().addSecs(secondsLeft));
    }

    // Runs the task to its end, moving the fake clock in small steps while no request is on
    // the wire (pauses and deadlines then fire as they would).
    template <class T>
    Outcome<T> drive(QCoro::Task<T> task, std::chrono::milliseconds step = 100ms)
    {
        auto outcome = start(std::move(task));
        driveUntil([&] { return outcome->done; }, step);
        return *outcome;
    }
    Outcome<Nothing> drive(QCoro::Task<> task, std::chrono::milliseconds step = 100ms)
    {
        auto outcome = start(std::move(task));
        driveUntil([&] { return outcome->done; }, step);
        return *outcome;
    }
    void driveUntil(const std::function<bool()>& done, std::chrono::milliseconds step)
    {
        QDeadlineTimer limit(20000);
        while (!done()) {
            if (limit.hasExpired()) {
                ADD_FAILURE() << "task did not end";
                return;
            }
            if (BatchHttp::requestsInFlight() == 0 && server.heldCount() == 0) {
                QCoreApplication::processEvents();
                if (!done() && BatchHttp::requestsInFlight() == 0)
                    testplatform::clock().advance(step);
            } else {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            }
        }
    }

    // The boundary a multipart request announced.
    static QByteArray boundaryOf(const HttpRequest& request)
    {
        const QByteArray type = request.header("content-type");
        const QByteArray prefix = "multipart/form-data; boundary=";
        EXPECT_TRUE(type.startsWith(prefix)) << type.constData();
        const QByteArray boundary = type.mid(prefix.size());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(QString::fromLatin1(boundary))
                        .hasMatch())
            << boundary.constData();
        return boundary;
    }

    // A multipart body as the services expect it, field by field.
    static QByteArray form(const QByteArray& boundary, const QList<std::pair<QByteArray, QByteArray>>& fields,
                           const QByteArray& filename, const QByteArray& type, const QByteArray& bytes)
    {
        QByteArray body;
        for (const auto& [name, value] : fields)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
                "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
        return body + "--" + boundary + "--\r\n";
    }

    // The headers we set, without the ones Qt adds to every request.
    static QSet<QByteArray> ownHeaders(const HttpRequest& request)
    {
        static const QSet<QByteArray> qtHeaders{"host", "content-length", "connection", "accept-encoding",
                                                "accept-language", "user-agent"};
        QSet<QByteArray> names;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            if (!qtHeaders.contains(it.key()))
                names.insert(it.key());
        return names;
    }

    // Converted recordings left behind in the audio temp folder.
    static QStringList leftoverTempFiles()
    {
        return QDir(AudioTempFolder::path()).entryList(QDir::Files);
    }

    // What the recording becomes before upload (16 kHz mono 16-bit WAV).
    QByteArray convertedRecording() const;

    LoopbackServer server;
    QString recording;
};

inline HttpResponse json(int status, const QByteArray& body) { return HttpResponse{status, body}; }
