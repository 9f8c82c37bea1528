#include "account/authtokenstore.h"
#include "platform/linux/secretservicekeychain.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

constexpr char childVariable[] = "MURNAVEL_SECRET_SERVICE_CHILD";

// Runs inside a private D-Bus session with an unlocked GNOME Keyring (see below).
void roundTrip()
{
    platform::install<Keychain>(std::make_shared<SecretServiceKeychain>());
    KeychainAuthTokenStore store;
    store.clear();
    EXPECT_EQ(store.read().kind, TokenStoreReadResult::Kind::none);

    const StoredCredential first{QStringLiteral("uid-1"), QStringLiteral("me@example.com"), QStringLiteral("rt-1")};
    ASSERT_TRUE(store.save(first));
    TokenStoreReadResult read = store.read();
    ASSERT_EQ(read.kind, TokenStoreReadResult::Kind::credential);
    EXPECT_EQ(read.credential, first);

    const StoredCredential second{QStringLiteral("uid-2"), std::nullopt, QStringLiteral("rt-2")};
    ASSERT_TRUE(store.save(second));
    read = store.read();
    ASSERT_EQ(read.kind, TokenStoreReadResult::Kind::credential);
    EXPECT_EQ(read.credential, second);

    store.clear();
    EXPECT_EQ(store.read().kind, TokenStoreReadResult::Kind::none);

    // A removal nobody waits on still happens, answered on the event loop.
    auto& keychain = platform::service<Keychain>();
    const QString service = QStringLiteral("com.murnavel.anthropic.apikey");
    ASSERT_EQ(keychain.write(service, QStringLiteral("default"), "old key"), Keychain::Status::Ok);
    keychain.removeInBackground(service, QStringLiteral("default"));
    QDeadlineTimer deadline(10'000);
    while (keychain.read(service, QStringLiteral("default")).status != Keychain::Status::NotFound && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(keychain.read(service, QStringLiteral("default")).status, Keychain::Status::NotFound);
}

// Keeps the keyring from answering, as while its unlock prompt waits for the user; it answers
// again when this goes out of scope, whatever the test did meanwhile.
class StoppedKeyring
{
public:
    explicit StoppedKeyring(uint pid) : m_pid(pid) { m_stopped = ::kill(pid_t(m_pid), SIGSTOP) == 0; }
    ~StoppedKeyring() { resume(); }
    [[nodiscard]] bool stopped() const { return m_stopped; }
    void resume()
    {
        if (m_stopped)
            ::kill(pid_t(m_pid), SIGCONT);
        m_stopped = false;
    }

private:
    uint m_pid;
    bool m_stopped = false;
};

// An unlock prompt nobody answers (here the keyring stopped) holds the first call, which waits
// its time once; the calls after it fail at once and change nothing. When the keyring answers,
// the first call's job takes its late answer, nothing reported as failed has happened, and
// calls work again.
void stuckPrompt()
{
    SecretServiceKeychain keychain(300ms);
    SecretServiceKeychain patient(20s);
    const QString service = QStringLiteral("com.murnavel.test.late");
    const QString account = QStringLiteral("default");
    const QString other = QStringLiteral("other");
    // The service is up and the session open before it stops answering; the first call may
    // take a while (the keyring is made on first use).
    ASSERT_EQ(patient.write(service, account, "first"), Keychain::Status::Ok);
    ASSERT_EQ(patient.write(service, other, "kept"), Keychain::Status::Ok);
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_GT(pid, 0u);
    {
        StoppedKeyring keyring(pid);
        ASSERT_TRUE(keyring.stopped());
        // At launch the first call is a read.
        const Keychain::ReadResult unanswered = keychain.read(service, account);
        EXPECT_EQ(unanswered.status, Keychain::Status::Failed);
        EXPECT_EQ(unanswered.errorText, u"The keychain did not answer.");

        QElapsedTimer clock;
        clock.start();
        QString error;
        EXPECT_EQ(keychain.write(service, account, "second", &error), Keychain::Status::Failed);
        EXPECT_EQ(error, u"The keychain is still waiting for an earlier answer (an unlock prompt?); nothing was changed.");
        EXPECT_EQ(keychain.remove(service, other), Keychain::Status::Failed);
        EXPECT_EQ(patient.read(service, account).status, Keychain::Status::Failed);
        EXPECT_LT(clock.elapsed(), 300) << "the calls after the stuck one waited behind it";
    }
    // Until the late answer is taken calls still fail at once; then they work again.
    Keychain::ReadResult read;
    QDeadlineTimer deadline(20'000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        read = patient.read(service, account);
    } while (read.status == Keychain::Status::Failed && !deadline.hasExpired());
    EXPECT_EQ(read.status, Keychain::Status::Ok) << read.errorText.toStdString();
    EXPECT_EQ(read.secret, "first") << "a write reported as failed happened later";
    const Keychain::ReadResult kept = patient.read(service, other);
    EXPECT_EQ(kept.status, Keychain::Status::Ok) << "a removal reported as failed happened later";
    EXPECT_EQ(kept.secret, "kept");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs `testName` of this binary again inside a private D-Bus session with an unlocked GNOME
// Keyring and a fresh home, so nothing touches the user's own keyring.
void runInPrivateKeyring(const char* testName)
{
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon needs a non-empty password to create and unlock the new login keyring
    // without asking anyone; --unlock returns once it is ready.
    const QString script = QStringLiteral(
        "printf ci | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
        "exec \"$@\"");
    child.start(dbus, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=") + QString::fromLatin1(testName)});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << "the keyring child did not finish:\n" << output.toStdString();
    if (child.exitCode() == 97)
        GTEST_SKIP() << "gnome-keyring-daemon could not start here";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(SecretServiceTest, CredentialRoundTrip)
{
    if (qEnvironmentVariableIsSet(childVariable))
        roundTrip();
    else
        runInPrivateKeyring("SecretServiceTest.CredentialRoundTrip");
}

TEST(SecretServiceTest, AStuckPromptHoldsOneCallAndFailuresChangeNothing)
{
    if (qEnvironmentVariableIsSet(childVariable))
        stuckPrompt();
    else
        runInPrivateKeyring("SecretServiceTest.AStuckPromptHoldsOneCallAndFailuresChangeNothing");
}

} // namespace
