// The updater's whole path on an installation that updates itself, against a loopback feed:
// download, signature check, unpacking, the ready card's state, install on quit or at once,
// and the relaunch of the new program.

#include "support/fakes/platform/fakeurlopener.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/appupdater.h"
#include "settings/quitpolicy.h"
#include "settings/standardupdaterdriver.h"
#include "support/loopbackserver.h"
#include "updatetestkit.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = AppUpdater::State;
using updatetest::Entry;

// Drives the updater end to end with a real installation tree in a temporary folder and a local
// HTTP server. The feed and the archive are built from the fixture's members when a request
// arrives, so a test shapes what the updater sees by changing those members before the check that
// reads them. Starting the updater begins a check by itself; from there the tests spin the event
// loop until a state, a note or a signal shows up. Results are read from outside: where the
// "current" link points, how often the archive was requested, and which titles, relaunch paths and
// opened addresses were recorded.
class UpdateDriverInstallTest : public testing::Test
{
public:   // the cases' arrangements reach in
    void SetUp() override
    {
        // The flag is static and outlives a fixture, and installing at once sets it. It is cleared
        // on both sides of a test, because the install on quit is expected to leave it false.
        QuitPolicy::explicitQuitRequested = false;
        // In place before any updater starts, so a download page lands in the fake's list and can
        // be compared.
        platform::install<UrlOpener>(opener);
        root = scratch.filePath(u"murnavel"_s);
        program = updatetest::makeInstallation(root, u"2.3.1"_s, u"echo old"_s);
        // The new version's program says which it is: the relaunch runs it.
        archive = updatetest::makeArchive({{u"bin"_s, Entry::Kind::folder},
                                           updatetest::program(u"echo \"new $*\""_s),
                                           {u"share/murnavel/notes.txt"_s, Entry::Kind::file, "2.4"}});
        // The signature belongs to these exact bytes. A test that replaces the archive has to sign
        // it again, or the updater will refuse it for its signature and not for the fault under
        // test.
        signature = key.sign(archive);
        // Reads the members at request time through the captured fixture. Those it uses are
        // declared before the server, so they are destroyed after it.
        server.setHandler([this](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (request.path() == u"/appcast.xml")
                return HttpResponse{200, feed(), "application/rss+xml"};
            // Only the body changes when a substitute is set: the feed goes on announcing the
            // length and signature of the real archive, which is how a transfer cut on the way is
            // imitated.
            if (request.path() == u"/murnavel-2.4.tar.gz")
                return HttpResponse{200, served.value_or(archive), "application/gzip"};
            return HttpResponse{404, "not here", "text/plain"};
        });
        QObject::connect(&updater, &AppUpdater::checkReported,
                         [this](const QString& title, const QString&) { reports << title; });
        // The relaunch arrives as a signal carrying a path, so a test can compare the path and
        // then run the program itself.
        QObject::connect(&updater, &AppUpdater::relaunchRequested, [this](const QString& p) { relaunched << p; });
    }
    void TearDown() override { QuitPolicy::explicitQuitRequested = false; }

    [[nodiscard]] QString archiveURL() const { return server.baseURL().toString() + u"/murnavel-2.4.tar.gz"_s; }
    // Length and signature are taken from the current members, never from the substitute body. The
    // link is an https page apart from the archive address; it is what gets opened when the
    // installation can't update itself.
    [[nodiscard]] QByteArray feed() const
    {
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
               "<channel><item><sparkle:shortVersionString>2.4</sparkle:shortVersionString>"
               "<link>https://murnavel.example/download</link><enclosure url=\""
            + enclosure.value_or(archiveURL()).toUtf8() + "\" sparkle:os=\"linux\" length=\""
            + QByteArray::number(archive.size()) + "\" sparkle:edSignature=\"" + signature.toBase64()
            + "\" type=\"application/gzip\"/></item></channel></rss>";
    }

    // The scheme defaults to http because the loopback server's archive address is plain http. The
    // raw pointer is taken before ownership passes to the updater, so it is for use only while the
    // updater keeps its driver. It stays null if the factory is not called, hence the null checks
    // in the tests. The program path is read here, so a test that wants another one sets it first.
    StandardUpdaterDriver* start(const QString& scheme = u"http"_s)
    {
        StandardUpdaterDriver* made = nullptr;
        updater.start(u"com.murnavel.app"_s, [&](AppUpdater& owner) {
            auto driver = std::make_unique<StandardUpdaterDriver>(
                owner, StandardUpdaterDriver::BuildValues{server.baseURL().toString() + u"/appcast.xml"_s, u"127.0.0.1"_s,
                                                          u"2.3.1"_s, key.publicKey(), program, scheme});
            made = driver.get();
            return driver;
        });
        return made;
    }
    // Qt returns the link's target as an absolute path even when the link itself is relative, so
    // it can be compared directly with a version folder's absolute path.
    [[nodiscard]] QString current() const { return QFile::symLinkTarget(root + u"/current"_s); }
    [[nodiscard]] QString versionFolder(const QString& v) const { return QFileInfo(root + u"/versions/"_s + v).absoluteFilePath(); }
    // Counts over all requests the server has kept, so the number grows through a test; cases that
    // share the server compare the difference.
    [[nodiscard]] int archiveRequests() const
    {
        int n = 0;
        for (const HttpRequest& request : server.requests())
            n += request.path() == u"/murnavel-2.4.tar.gz";
        return n;
    }
    // Passes the argument itself, and the new program echoes its arguments, so a good run gives
    // "new --relaunched". A program that fails to start gives an empty string.
    [[nodiscard]] static QString run(const QString& path)
    {
        QProcess process;
        process.start(path, {u"--relaunched"_s});
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    [[nodiscard]] static QStringList errors()
    {
        QStringList found;
        for (const LogEntry& entry : LogStore::shared().recent())
            if (entry.level >= LogLevel::Error)
                found << entry.message;
        return found;
    }

    QTemporaryDir scratch;
    QString root;
    QString program;
    updatetest::SigningKey key;
    QByteArray archive;
    QByteArray signature;
    std::optional<QByteArray> served;     // what the server sends for the archive, when not it
    std::optional<QString> enclosure;     // the feed's archive address, when not the server's
    LoopbackServer server;
    // Shared with the platform registry, so the test can still read what was opened after handing
    // it over.
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    AppUpdater updater{AppUpdater::BuildValues{u"com.murnavel.app"_s, u"127.0.0.1"_s}};
    QStringList reports;
    QStringList relaunched;
};

TEST_F(UpdateDriverInstallTest, BadSignatureIsRefusedThenTheSignedUpdateInstallsAtOnceAndRelaunches)
{
    // Signed by someone else: downloaded, refused, nothing unpacked, the card and the log say why.
    const updatetest::SigningKey stranger;
    // Set before the start, since the first check fetches the feed at once. The archive and its
    // length are right; only the signing key is wrong.
    signature = stranger.sign(archive);
    StandardUpdaterDriver* driver = start();
    ASSERT_NE(driver, nullptr);
    // Both halves are needed: "not downloading" is already true before the download begins, and
    // the request is counted while the bytes may still be on their way.
    ASSERT_TRUE(spinUntil([&] { return archiveRequests() == 1 && !driver->isDownloading(); }));
    EXPECT_EQ(updater.state(), State::available(u"2.4"_s));
    EXPECT_EQ(updater.updateNote(), u"Its download failed the signature check, so nothing was installed."_s);
    EXPECT_EQ(errors(), QStringList{u"update 2.4 not installed: the download's signature does not match"_s});
    EXPECT_FALSE(QFileInfo::exists(root + u"/.staging/2.4"_s));
    EXPECT_EQ(current(), versionFolder(u"2.3.1"_s));
    EXPECT_TRUE(reports.isEmpty());   // a background check tells through the card only

    // "Update" after the feed is mended: downloaded, checked, unpacked, ready.
    signature = key.sign(archive);
    // The refused download is not reused: the same version is fetched afresh, which brings the
    // count to two.
    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::readyToInstall(u"2.4"_s); }));
    EXPECT_EQ(archiveRequests(), 2);
    EXPECT_EQ(updater.updateNote(), std::nullopt);
    EXPECT_EQ(updater.visibleReadyVersion(), u"2.4"_s);
    EXPECT_EQ(current(), versionFolder(u"2.3.1"_s));   // nothing changes before the install
    EXPECT_TRUE(opener->opened().isEmpty());

    // A later check finds the same version: no second download.
    driver->checkForUpdatesInBackground();
    ASSERT_TRUE(spinUntil([&] { return !driver->isChecking(); }));
    EXPECT_EQ(archiveRequests(), 2);

    // "Restart now": the quit is explicit before anything runs; the switch and the relaunch
    // come on a later turn.
    updater.installReadyUpdate();
    EXPECT_TRUE(QuitPolicy::explicitQuitRequested);
    // Checked before the event loop runs again; after the next wait the link has already moved.
    EXPECT_EQ(current(), versionFolder(u"2.3.1"_s));
    ASSERT_TRUE(spinUntil([&] { return !relaunched.isEmpty(); }));
    EXPECT_EQ(current(), versionFolder(u"2.4"_s));
    // The path goes through "current" and not through the version folder. The root is made
    // canonical because the temporary folder may itself be reached through a link.
    EXPECT_EQ(relaunched, QStringList{QFileInfo(root).canonicalFilePath() + u"/current/bin/murnavel"_s});
    EXPECT_EQ(run(relaunched.first()), u"new --relaunched"_s);
    EXPECT_TRUE(QFileInfo::exists(versionFolder(u"2.3.1"_s) + u"/bin/murnavel"_s));   // the running one stays
    // The quit that follows has nothing more to install.
    driver->applicationWillQuit();
    EXPECT_EQ(current(), versionFolder(u"2.4"_s));
}

TEST_F(UpdateDriverInstallTest, ReadyUpdateInstallsOnQuitWithoutRelaunching)
{
    StandardUpdaterDriver* driver = start();
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::readyToInstall(u"2.4"_s); }));
    EXPECT_EQ(current(), versionFolder(u"2.3.1"_s));
    // The install has to be finished when this call returns, since a quitting application runs no
    // further event loop turns; so the link is checked without waiting.
    driver->applicationWillQuit();   // what the application's aboutToQuit runs
    EXPECT_EQ(current(), versionFolder(u"2.4"_s));
    // The argument in the output comes from the helper, not from a relaunch.
    EXPECT_EQ(run(root + u"/current/bin/murnavel"_s), u"new --relaunched"_s);   // the next start
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_FALSE(QuitPolicy::explicitQuitRequested);
}

TEST_F(UpdateDriverInstallTest, BadArchivesAndAddressesInstallNothing)
{
    // A valid program with a link that climbs four folders. Unpacked at .staging/2.4 under the
    // root, share/escape would go from share to 2.4, .staging, the root and then the scratch
    // folder, ending at the "outside" path checked at the end of each case.
    const QByteArray outward = updatetest::makeArchive({updatetest::program(u"true"_s),
                                                         {u"share/escape"_s, Entry::Kind::link, "../../../../outside"}});
    const struct
    {
        const char* name;
        // Runs after the members are back to a good archive, so each case departs from a working
        // update only in what it changes here.
        std::function<void(UpdateDriverInstallTest&)> arrange;
        QString scheme;
        std::optional<QString> note;   // the card's text; none: the usual offer
        bool downloads;
    } cases[] = {
        {"no signature", [](UpdateDriverInstallTest& t) { t.signature.clear(); }, u"http"_s,
         u"Its download failed the signature check, so nothing was installed."_s, true},
        {"cut short, and so announced",
         [](UpdateDriverInstallTest& t) {
             // Cut and then signed again, so length and signature both agree with the feed and
             // only unpacking can find the damage. The transit case cuts the served body alone, so
             // the announced length no longer fits.
             t.archive = t.archive.left(t.archive.size() - 30);
             t.signature = t.key.sign(t.archive);
         },
         u"http"_s, u"Its download was damaged, so nothing was installed."_s, true},
        {"cut short in transit", [](UpdateDriverInstallTest& t) { t.served = t.archive.left(t.archive.size() - 30); }, u"http"_s,
         u"Its download was incomplete, so nothing was installed."_s, true},
        {"a link out of the folder, signed", [&](UpdateDriverInstallTest& t) { t.archive = outward; t.signature = t.key.sign(outward); },
         u"http"_s, u"Its download was damaged, so nothing was installed."_s, true},
        // The build asks for https: a plain-http archive is never fetched.
        {"http where https is the rule", [](UpdateDriverInstallTest&) {}, u"https"_s,
         u"It can't install itself here, so Update opens its download."_s, false},
        {"another host", [](UpdateDriverInstallTest& t) { t.enclosure = u"http://localhost:1/murnavel-2.4.tar.gz"_s; },
         u"http"_s, u"It can't install itself here, so Update opens its download."_s, false},
        {"a user in the address", [](UpdateDriverInstallTest& t) { t.enclosure = u"http://me@127.0.0.1:1/murnavel-2.4.tar.gz"_s; },
         u"http"_s, u"It can't install itself here, so Update opens its download."_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateDriverInstallTest& t = *this;
        // A new updater for each case, so no note, state or driver carries over from the one
        // before. The fixture's own updater is not started in this test.
        AppUpdater fresh{AppUpdater::BuildValues{u"com.murnavel.app"_s, u"127.0.0.1"_s}};
        archive = updatetest::makeArchive({updatetest::program(u"echo new"_s)});
        signature = key.sign(archive);
        served.reset();
        enclosure.reset();
        c.arrange(t);
        // Earlier cases have left requests on the same server.
        const int before = archiveRequests();
        StandardUpdaterDriver* driver = nullptr;
        fresh.start(u"com.murnavel.app"_s, [&](AppUpdater& owner) {
            auto made = std::make_unique<StandardUpdaterDriver>(
                owner, StandardUpdaterDriver::BuildValues{server.baseURL().toString() + u"/appcast.xml"_s, u"127.0.0.1"_s,
                                                          u"2.3.1"_s, key.publicKey(), program, c.scheme});
            driver = made.get();
            return made;
        });
        ASSERT_NE(driver, nullptr);
        // The note alone is not enough: the request count and the folders are settled only once
        // checking and downloading have both stopped.
        ASSERT_TRUE(spinUntil([&] { return fresh.updateNote().has_value() && !driver->isDownloading() && !driver->isChecking(); }));
        EXPECT_EQ(fresh.updateNote(), c.note) << errors().join(u"\n"_s).toStdString();
        // A refusal does not withdraw the offer; the version stays available and only the note
        // changes.
        EXPECT_EQ(fresh.state(), State::available(u"2.4"_s));
        // In the https case the address is this server's own, so zero requests shows that the
        // archive was turned down before it was asked for.
        EXPECT_EQ(archiveRequests() - before, c.downloads ? 1 : 0);
        EXPECT_EQ(current(), versionFolder(u"2.3.1"_s));
        EXPECT_FALSE(QFileInfo::exists(root + u"/.staging/2.4"_s));
        EXPECT_FALSE(QFileInfo::exists(scratch.filePath(u"outside"_s)));
    }
}

TEST_F(UpdateDriverInstallTest, InstallationNotTheUsersOpensTheDownloadAndSaysSo)
{
    // Replaces the path before the start, which hands it to the driver.
    program = scratch.filePath(u"plain/bin/murnavel"_s);   // a copy not laid out to update itself
    ASSERT_TRUE(updatetest::writeFile(program, "#!/bin/sh\n"));
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return updater.updateNote().has_value(); }));
    EXPECT_EQ(updater.updateNote(), u"This copy can't update itself, so Update opens the download."_s);
    EXPECT_EQ(archiveRequests(), 0);
    // The same call that downloads for a self-updating installation opens the feed's link here.
    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !opener->opened().isEmpty(); }));
    EXPECT_EQ(opener->opened(), QList<QUrl>{QUrl(u"https://murnavel.example/download"_s)});   // the https page
    EXPECT_EQ(archiveRequests(), 0);
}

} // namespace
