// One Murnavel per session, whether or not the session bus was up when each launch started:
// every running instance holds the same lock file.

#include "app/singleinstance.h"
#include "support/processhelper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Claim = SingleInstance::Claim;

// Lets several SingleInstance objects in one process compete for the lock, some with a connection
// to a dbus-daemon started here and some with one that was never opened. XDG_RUNTIME_DIR is
// pointed at a temporary folder before the first claim, so the lock is not the one of the user's
// own session. Each block destroys its instances at its end, and the second block's first claim
// can be primary only once the first block's lock is gone.
TEST(SingleInstanceTest, InstancesWithAndWithoutTheBusShareOneLock)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The optional tells an unset variable from an empty one, so the end can restore either.
    const std::optional<QByteArray> previousRuntime =
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_TRUE(SingleInstance::lockFilePath().startsWith(runtime.path()));

    testprocess::Helper daemon(QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(daemon.start(QStringLiteral("dbus-daemon"),
                             {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}));
    const auto address = daemon.waitForLine("unix:");
    ASSERT_TRUE(address) << "dbus-daemon reported no address";
    // The prefix that waitForLine() matched is put back to make the full address.
    QDBusConnection bus = QDBusConnection::connectToBus(QStringLiteral("unix:") + QString::fromUtf8(*address),
                                                        QStringLiteral("single-instance-test"));
    ASSERT_TRUE(bus.isConnected());
    // A connection object for a name that was never connected is simply a disconnected one.
    const QDBusConnection noBus(QStringLiteral("single-instance-test-none"));
    ASSERT_FALSE(noBus.isConnected());
    const auto nameOwned = [&] { return bus.interface()->isServiceRegistered(SingleInstance::serviceName.toString()).value(); };

    {
        SCOPED_TRACE("started before the bus came up, then one with the bus");
        SingleInstance early({}, noBus);
        ASSERT_EQ(early.claim(), Claim::noBus);
        SingleInstance later({}, bus);
        EXPECT_EQ(later.claim(), Claim::alreadyRunning);
        EXPECT_FALSE(nameOwned()) << "the launch that ends keeps the name";
    }
    {
        SCOPED_TRACE("started with the bus, then one without it");
        SingleInstance first({}, bus);
        ASSERT_EQ(first.claim(), Claim::primary);
        SingleInstance busless({}, noBus);
        EXPECT_EQ(busless.claim(), Claim::alreadyRunning);
        // Released (as before a relaunch): the next launch without the bus runs.
        first.release();
        SingleInstance next({}, noBus);
        EXPECT_EQ(next.claim(), Claim::noBus);
    }

    // Qt keeps a named connection open until it is disconnected by name, even after the last
    // QDBusConnection object is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("single-instance-test"));
    if (previousRuntime)
        qputenv("XDG_RUNTIME_DIR", *previousRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
