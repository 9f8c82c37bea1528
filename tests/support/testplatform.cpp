/*
 * Gives each test its own set of fake services and its own folders. reset() builds both and must
 * run before the accessors, which fetch the installed service and cast it to its fake type. The
 * file helpers create, lock and unlock files for tests of read failures, and report their own
 * failures through GoogleTest assertions.
 */
#include "support/testplatform.h"

#include "platform/log.h"
#include "support/fakes/platform/fakesecurerandom.h"
#include "support/fakes/platform/fakeurlopener.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"
#include "settings/devenvfile.h"
#include "settings/typingwindowlimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// One temporary folder serves the whole process and is removed with this pointer at exit; each
// reset() takes a numbered subfolder of it.
std::unique_ptr<QTemporaryDir> g_root;
int g_generation = 0;
QString g_home;
QString g_data;

template <class Fake, class Interface>
Fake& installed()
{
    // The cast is unchecked: Fake must be the type that reset() installed for Interface. Fetch the
    // reference again after a reset(), which installs new objects.
    return static_cast<Fake&>(platform::service<Interface>());
}

} // namespace

namespace testplatform {

FakeClock& clock() { return installed<FakeClock, Clock>(); }
FakeDefaultsStore& defaults() { return installed<FakeDefaultsStore, DefaultsStore>(); }
FakeEnvironment& environment() { return installed<FakeEnvironment, Environment>(); }
FakeKeychain& keychain() { return installed<FakeKeychain, Keychain>(); }
FakePasteboard& pasteboard() { return installed<FakePasteboard, Pasteboard>(); }
FakeSpellChecker& spellChecker() { return installed<FakeSpellChecker, SpellChecker>(); }
FakeUserIdentity& userIdentity() { return installed<FakeUserIdentity, UserIdentity>(); }
QString homePath() { return g_home; }
QString dataPath() { return g_data; }

void reset()
{
    if (!g_root)
        g_root = std::make_unique<QTemporaryDir>();
    // The first call uses <root>/1, the next <root>/2, so a test starts with empty folders without
    // deleting those of earlier tests.
    const QString base = g_root->filePath(QString::number(++g_generation));
    g_home = base + QStringLiteral("/home");
    g_data = base + QStringLiteral("/data");
    const QString temp = base + QStringLiteral("/tmp");
    // Only the home and temporary folders are created; the data folder does not exist yet at this
    // point.
    QDir().mkpath(g_home);
    QDir().mkpath(temp);

    auto env = std::make_shared<FakeEnvironment>(g_home, temp);
    env->set(QStringLiteral("MURNAVEL_DATA_DIR"), g_data);
    platform::install<Environment>(env);
    platform::install<Clock>(std::make_shared<FakeClock>());
    platform::install<DefaultsStore>(std::make_shared<FakeDefaultsStore>());
    platform::install<Keychain>(std::make_shared<FakeKeychain>());
    platform::install<Pasteboard>(std::make_shared<FakePasteboard>());
    platform::install<SpellChecker>(std::make_shared<FakeSpellChecker>());
    platform::install<UrlOpener>(std::make_shared<FakeUrlOpener>());
    platform::install<SecureRandom>(std::make_shared<FakeSecureRandom>());
    platform::install<UserIdentity>(std::make_shared<FakeUserIdentity>());

    // This state is process-wide and lives outside the fakes, so installing new ones would not
    // clear it.
    AppDataDirectory::resetForTesting();
    DevEnvFile::resetForTesting();
    TypingWindowLimit::setMaxChars(512);
    LogStore::shared().clear();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this function only; the caller runs on, with the test marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

void makeUnreadable(const QString& path, const QByteArray& contents)
{
    // Permission bits do not stop root, but opening a folder as a file fails for root too. A file
    // already at the path has to go first, or mkpath() would fail; `contents` is unused here.
    if (::geteuid() == 0) {
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return;
    }
    writeFile(path, contents);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner)) << path.toStdString();
}

void makeReadableAgain(const QString& path, const QByteArray& contents)
{
    // A folder here comes from the root branch of makeUnreadable() and must go before a file can
    // take its place. Otherwise the file gets its read permission back, and writeFile() then
    // truncates it without changing its mode.
    if (QFileInfo(path).isDir())
        ASSERT_TRUE(QDir(path).removeRecursively()) << path.toStdString();
    else
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(path, contents);
}

} // namespace testplatform
