/*
 * Checks the software update path from feed to desktop. The UpdateFeed tests hand XML and version
 * texts straight to the parser. The fixture tests run an AppUpdater with a StandardUpdaterDriver
 * against a local HTTP server, a fake URL opener and the shared defaults store. A check fetches
 * the feed, picks a newer release and ends as an offer, an opened download or a reported title,
 * depending on who asked for it. Network work is asynchronous, so the tests wait with spinUntil()
 * on a visible result before they compare anything.
 */
#include "support/fakes/platform/fakeurlopener.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/appupdater.h"
#include "settings/standardupdaterdriver.h"
#include "settings/updatefeed.h"
#include "support/loopbackserver.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = AppUpdater::State;

// Declares the sparkle prefix on the root element, because the items use it and XML with an
// undeclared prefix is not well formed under namespaces.
QByteArray appcast(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Murnavel</title>"
        + items + "</channel></rss>";
}

// Both values go into the XML as they are, so callers must escape them first, as the markup case
// does with &lt; and &gt;.
QByteArray item(const QByteArray& version, const QByteArray& download)
{
    return "<item><title>Murnavel " + version + "</title><sparkle:shortVersionString>" + version
        + "</sparkle:shortVersionString><enclosure url=\"" + download + "\" length=\"1\" type=\"application/gzip\"/></item>";
}

} // namespace

TEST(UpdateFeed, ReadsTheNewestReleaseWithASafeDownload)
{
    const QByteArray ns = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    // The cases run against version 1.2.0. They separate two outcomes that both offer nothing: a
    // feed that was read but holds no suitable release, and one that could not be read.
    const struct
    {
        const char* name;
        QByteArray xml;
        // True for any RSS feed that parses, even with an empty channel. An HTML page, JSON, an
        // empty body or a feed cut off at 120 bytes, which ends inside the rss start tag, gives
        // false.
        bool readable;
        // The best suitable release, whatever the order of the items. Numbers decide and not text,
        // so 2.10 wins over 2.9. An unsuitable item is skipped and does not end the search: 3.5 is
        // offered although the 4.0 before it is built for another system.
        std::optional<UpdateFeed::Release> newer;
    } cases[] = {
        {"newest of several, in any order",
         appcast(item("2.0", "https://d.example/2.0.tgz") + item("2.10", "https://d.example/2.10.tgz")
                 + item("2.9", "https://d.example/2.9.tgz")),
         true, UpdateFeed::Release{u"2.10"_s, QUrl(u"https://d.example/2.10.tgz"_s)}},
        {"nothing newer than the running 1.2.0", appcast(item("1.2", "https://d.example/a") + item("1.1.9", "https://d.example/b")),
         true, std::nullopt},
        {"an empty channel", appcast(""), true, std::nullopt},
        {"versions on the enclosure, the link when the enclosure is not https",
         appcast("<item><link>https://murnavel.example/download</link><enclosure url=\"http://d.example/3.tgz\""
                 " sparkle:version=\"300\" sparkle:shortVersionString=\"3.0\"/></item>"),
         true, UpdateFeed::Release{u"3.0"_s, QUrl(u"https://murnavel.example/download"_s)}},
        {"sparkle:version when there is no display version",
         appcast("<item><sparkle:version>1.5</sparkle:version><link>https://d.example/1.5</link></item>"), true,
         UpdateFeed::Release{u"1.5"_s, QUrl(u"https://d.example/1.5"_s)}},
        // Whatever the feed names is handed to the desktop to open: only https is.
        {"no https download: not offered",
         appcast(item("9.0", "file:///etc/passwd") + item("8.0", "http://d.example/8") + item("7.0", "javascript:alert(1)")
                 + "<item><sparkle:shortVersionString>6.0</sparkle:shortVersionString></item>"),
         true, std::nullopt},
        {"another system's build is not ours",
         appcast("<item><sparkle:shortVersionString>4.0</sparkle:shortVersionString>"
                 "<enclosure sparkle:os=\"windows\" url=\"https://d.example/4.exe\"/></item>"
                 + item("3.5", "https://d.example/3.5.tgz")),
         true, UpdateFeed::Release{u"3.5"_s, QUrl(u"https://d.example/3.5.tgz"_s)}},
        {"a version that is no number", appcast(item("next", "https://d.example/next")), true, std::nullopt},
        // Trailing zeros do not make a version newer; a suffix is a pre-release, not the release.
        {"1.2.0.0 is the running 1.2.0", appcast(item("1.2.0.0", "https://d.example/a") + item("1.2", "https://d.example/b")),
         true, std::nullopt},
        {"1.2.0-rc1 comes before the running 1.2.0", appcast(item("1.2.0-rc1", "https://d.example/rc")), true, std::nullopt},
        {"1.3-beta.2 is newer", appcast(item("1.3-beta.2", "https://d.example/b")), true,
         UpdateFeed::Release{u"1.3-beta.2"_s, QUrl(u"https://d.example/b"_s)}},
        // A version with markup in it is no version: never offered, never shown.
        {"markup in the version",
         appcast(item("9.0&lt;a href='https://evil.example'&gt;x&lt;/a&gt;", "https://d.example/9")
                 + item("8.0 &lt;img src=x&gt;", "https://d.example/8")),
         true, std::nullopt},
        {"not RSS", "<html><body>Not found</body></html>", false, std::nullopt},
        {"not XML", "{\"version\": \"9.9\"}", false, std::nullopt},
        {"cut short", appcast(item("2.0", "https://d.example/2.0")).left(120), false, std::nullopt},
        {"empty", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateFeed::Reading reading = UpdateFeed::read(c.xml, u"1.2.0"_s);
        EXPECT_EQ(reading.readable, c.readable);
        // Only version and download are copied into the compared value, so nothing else in the
        // reading can affect the result.
        const auto offered = reading.newer ? std::optional(UpdateFeed::Release{reading.newer->version, reading.newer->download})
                                           : std::nullopt;
        EXPECT_EQ(offered, c.newer);
    }
}

TEST(UpdateFeed, VersionsCompareByTheirNumbersThenPreReleases)
{
    using UpdateFeed::Version;
    // Dereferences the result at once, so it is only for texts that parse. The malformed ones
    // further down call parse() themselves.
    const auto v = [](const char* text) { return *Version::parse(QString::fromLatin1(text)); };
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_EQ(v("1.2"), v("1.2.0.0"));
    EXPECT_NE(v("2.5-rc1"), v("2.5"));
    EXPECT_LT(v("2.5-rc1"), v("2.5"));
    // The main numbers are equal here despite the different length, so the suffix decides.
    EXPECT_LT(v("2.5-rc1"), v("2.5.0-rc2"));
    // The parts of a suffix are split at dots and compared as numbers where they are numbers: 2
    // comes before 10, although as text "10" would come first.
    EXPECT_LT(v("2.5-rc.2"), v("2.5-rc.10"));
    // A purely numeric part ranks below one with letters, and in the next line a suffix that runs
    // out first ranks below the longer one.
    EXPECT_LT(v("2.5-9"), v("2.5-alpha"));
    EXPECT_LT(v("2.5-rc"), v("2.5-rc.1"));
    // The numbers come before the suffix: 2.5 is above 2.4.99 even as a pre-release.
    EXPECT_GT(v("2.5-rc1"), v("2.4.99"));
    EXPECT_LT(v("2.9"), v("2.10"));
    // The whole text must be a version. A leading v, an empty component, an empty suffix, a space
    // or a character such as < or / makes parse() return nothing.
    for (const char* bad : {"", "v2", "2.", ".2", "2..3", "2.5-", "2.5 rc1", "2.5<b>", "2.5-rc/1", "1.2.x", "-1"})
        EXPECT_FALSE(Version::parse(QString::fromLatin1(bad))) << bad;
}

// Gives each test a local feed server, a recording URL opener and an updater that is not started
// yet. Tests change feed, status or the stored override first and then call start(), because
// starting sets off a background check.
class StandardUpdaterDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The opener is shared, so the fixture can still ask it what was opened after handing it
        // to the platform.
        platform::install<UrlOpener>(opener);
        // Reads status and feed when a request arrives, not when the handler is set, so a test can
        // change the answer between two checks. Any path other than the feed's gets a 404.
        server.setHandler([this](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (request.path() != u"/appcast.xml")
                return HttpResponse{404, "not here", "text/plain"};
            return HttpResponse{status, feed, "application/rss+xml"};
        });
        // Keeps the title alone; the tests tell the outcomes apart by it.
        QObject::connect(&updater, &AppUpdater::checkReported,
                         [this](const QString& title, const QString&) { reports << title; });
    }

    // The running version is 2.3.1, so the default feed below holds one release that is current
    // and one, 2.4, that is newer. The second value is the host on which an override has to be.
    [[nodiscard]] StandardUpdaterDriver::BuildValues build(const QString& feedURL) const
    {
        return {feedURL, u"updates.example.org"_s, u"2.3.1"_s};
    }
    // A plain http address. It works as the feed of the build, while the same server given as an
    // override is refused.
    [[nodiscard]] QString loopbackFeed() const { return server.baseURL().toString() + u"/appcast.xml"_s; }

    // Starts the updater with a driver on `feedURL`; the driver, when it started.
    StandardUpdaterDriver* start(const QString& feedURL)
    {
        // A plain pointer for the tests to look through. Ownership goes to the updater with the
        // unique_ptr, so it may be used only while the updater keeps the driver.
        StandardUpdaterDriver* made = nullptr;
        updater.start(u"com.murnavel.app"_s, [&](AppUpdater& owner) {
            auto driver = std::make_unique<StandardUpdaterDriver>(owner, build(feedURL));
            made = driver.get();
            return driver;
        });
        // Without this check the caller could receive a pointer to a driver that the updater has
        // already let go.
        return updater.hasDriver() ? made : nullptr;
    }

    LoopbackServer server;
    QByteArray feed = appcast(item("2.3.1", "https://updates.example.org/2.3.1.tgz")
                              + item("2.4", "https://updates.example.org/murnavel-2.4.tgz"));
    int status = 200;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    AppUpdater updater{AppUpdater::BuildValues{u"com.murnavel.app"_s, u"updates.example.org"_s}};
    QStringList reports;
};

TEST_F(StandardUpdaterDriverTest, FeedAddressIsTheBuildsUnlessAnAcceptedOverride)
{
    const QString builtIn = u"https://updates.example.org/appcast.xml"_s;
    // An override counts only if it is a string with an https address on the download host and
    // without a user part; if one of these fails, the feed of the build is used. With neither
    // available the result is nullopt, and not an empty string.
    const struct { const char* name; QVariant stored; QString builtIn; std::optional<QString> expected; } cases[] = {
        {"nothing stored", {}, builtIn, builtIn},
        {"an https override on the download host", u"https://updates.example.org/beta.xml"_s, builtIn,
         u"https://updates.example.org/beta.xml"_s},
        {"an override over plain http", u"http://updates.example.org/beta.xml"_s, builtIn, builtIn},
        {"an override on another host", u"https://evil.example.org/appcast.xml"_s, builtIn, builtIn},
        {"an override with a user", u"https://me@updates.example.org/appcast.xml"_s, builtIn, builtIn},
        {"a stored value that is no string", QVariant(qint64(1)), builtIn, builtIn},
        {"no feed in the build, an accepted override", u"https://updates.example.org/beta.xml"_s, QString(),
         u"https://updates.example.org/beta.xml"_s},
        {"no feed in the build, none accepted", u"http://127.0.0.1/appcast.xml"_s, QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::defaults().setValue(AppUpdater::feedURLDefaultsKey.toString(), c.stored);
        // The driver is only constructed, not started, so no request goes out. The override has to
        // be in the store before its address is asked for.
        const StandardUpdaterDriver driver(updater, build(c.builtIn));
        EXPECT_EQ(driver.feedURLString(), c.expected);
    }
}

TEST_F(StandardUpdaterDriverTest, BuildWithoutAFeedTurnsUpdatesOffQuietly)
{
    EXPECT_EQ(start(QString()), nullptr);
    EXPECT_FALSE(updater.hasDriver());
    // The reason is logged as information, since a build without a feed is a valid setup. The loop
    // below makes sure that nothing was logged as an error either.
    const LogEntry last = LogStore::shared().recent().last();
    EXPECT_EQ(last.level, LogLevel::Info);
    EXPECT_EQ(last.message, u"software updates are off: this build names no update feed"_s);
    for (const LogEntry& entry : LogStore::shared().recent())
        EXPECT_LT(entry.level, LogLevel::Error) << entry.message.toStdString();
    EXPECT_EQ(server.count(), 0);
}

TEST_F(StandardUpdaterDriverTest, ScheduledCheckOffersTheUpdateAndTheUsersCheckOpensItsDownload)
{
    StandardUpdaterDriver* driver = start(loopbackFeed());
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(driver->isCheckingAutomatically());

    // The start's background check finds 2.4: the card offers it, nothing opens.
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::available(u"2.4"_s); }));
    // Exactly one request: starting checks once and does not repeat the check while the offer is
    // open.
    EXPECT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_TRUE(opener->opened().isEmpty());
    EXPECT_TRUE(reports.isEmpty());

    // "Update" (or "Check for Updates…"): the front, a fresh read, and the download opens.
    int activations = 0;
    QObject::connect(&updater, &AppUpdater::activationRequested, [&] { ++activations; });
    updater.checkForUpdates();
    // Compared without waiting, so the request to come to the front must be sent inside
    // checkForUpdates() itself, before any answer from the server.
    EXPECT_EQ(activations, 1);
    ASSERT_TRUE(spinUntil([&] { return !opener->opened().isEmpty(); }));
    // The second request shows that the user's check reads the feed again and does not reuse the
    // offer already found.
    EXPECT_EQ(server.count(), 2);
    EXPECT_EQ(opener->opened(), QList<QUrl>{QUrl(u"https://updates.example.org/murnavel-2.4.tgz"_s)});
    EXPECT_EQ(updater.state(), State::idle());   // that session is over
    EXPECT_TRUE(reports.isEmpty());

    // No desktop handler: the user is told where to get it.
    opener->setAccepts(false);
    // The opener now refuses. A report must take the place of the opened page, so the wait is on
    // the reports this time.
    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{u"Murnavel 2.4 is available"_s});
}

TEST_F(StandardUpdaterDriverTest, ChecksTheUserAskedForAlwaysAnswer)
{
    // Set before start(), because the first check begins there. With 2.3.1 as the only release
    // there is nothing newer to offer.
    feed = appcast(item("2.3.1", "https://updates.example.org/2.3.1.tgz"));
    StandardUpdaterDriver* driver = start(loopbackFeed());
    ASSERT_NE(driver, nullptr);
    // Both conditions are needed: the count goes up when the request reaches the server, while the
    // driver may still be working on the answer. Only after that does an empty report list mean
    // that the check was silent.
    ASSERT_TRUE(spinUntil([&] { return server.count() == 1 && !driver->isChecking(); }));
    EXPECT_TRUE(reports.isEmpty());   // a silent check stays silent

    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports.last(), u"You're up to date"_s);

    // Two ways to fail: a server error, and a successful answer whose body is no feed. Both must
    // lead to the same report and not to "up to date".
    for (const auto& [answer, body] : {std::pair{500, QByteArray("oops")}, {200, QByteArray("<html></html>")}}) {
        status = answer;
        feed = body;
        // The reports pile up over the test, so each round waits for exactly one more than before.
        const qsizetype before = reports.size();
        updater.checkForUpdates();
        ASSERT_TRUE(spinUntil([&] { return reports.size() == before + 1; }));
        EXPECT_EQ(reports.last(), u"Could not check for updates"_s);
    }
    EXPECT_EQ(updater.state(), State::idle());
    EXPECT_TRUE(opener->opened().isEmpty());
    // A failed check is an expected event and must be logged below error level.
    for (const LogEntry& entry : LogStore::shared().recent())
        EXPECT_LT(entry.level, LogLevel::Error) << entry.message.toStdString();
}

TEST_F(StandardUpdaterDriverTest, RefusedOverrideIsNeverRead)
{
    // A loopback override fails the https rule: the build's feed is read instead.
    testplatform::defaults().setValue(AppUpdater::feedURLDefaultsKey.toString(),
                                      server.baseURL().toString() + u"/evil.xml"_s);
    // The driver starts although the override is refused, because the build has a feed of its own
    // to fall back on.
    ASSERT_NE(start(loopbackFeed()), nullptr);
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::available(u"2.4"_s); }));
    // The offer alone would not prove the point, since a driver could try the refused address
    // first and then fall back. The recorded paths show that it was not requested at all.
    for (const HttpRequest& request : server.requests())
        EXPECT_EQ(request.path(), u"/appcast.xml"_s);
}

TEST_F(StandardUpdaterDriverTest, HugeOrEndlessFeedIsAFailedCheckThatBlocksNoLaterOne)
{
    StandardUpdaterDriver* driver = start(loopbackFeed());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::available(u"2.4"_s); }));
    // Closes the offer of 2.4 first, so that the checks below do not begin with an offer still
    // open.
    updater.updateSessionEnded();
    // Set after the first check, which ran under the driver's own limits. 64 * 1024 is the 65536
    // bytes, and 800 ms the 0.8 s, that the log lines at the end are searched for.
    driver->setLimits({.feedBytes = 64 * 1024, .feedTime = std::chrono::milliseconds(800)});

    // A well-formed feed over the size cap is not read at all.
    feed = appcast(item("2.5", "https://updates.example.org/2.5.tgz") + "<!--" + QByteArray(200 * 1024, 'x') + "-->");
    // The comment alone is 204800 bytes, more than three times the cap. The 2.5 item stands before
    // it, so a driver that used the part below the cap would have found a release and not reported
    // a failure.
    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports.last(), u"Could not check for updates"_s);
    EXPECT_EQ(updater.state(), State::idle());

    // A feed that starts and never ends is given up after the time cap, not after each pause.
    server.trickleAll(appcast(item("2.6", "https://updates.example.org/2.6.tgz")).left(80));
    QElapsedTimer clock;
    clock.start();
    updater.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last(), u"Could not check for updates"_s);
    // Far above the 800 ms cap, to leave room for a slow machine, yet low enough to catch a wait
    // that starts over with each piece of data.
    EXPECT_LT(clock.elapsed(), 10'000);
    // A check still marked as running could block the next one, so the driver must be idle again
    // after giving up.
    EXPECT_FALSE(driver->isChecking());

    // The next check reads again.
    server.answerAll(200, appcast(item("2.7", "https://updates.example.org/2.7.tgz")));
    // Uses the driver's silent check, which ends in an offer. This shows that neither failure
    // leaves the driver stuck, and that a normal feed still fits the small limits.
    driver->checkForUpdatesInBackground();
    ASSERT_TRUE(spinUntil([&] { return updater.state() == State::available(u"2.7"_s); }));
    const QStringList logged = [] {
        QStringList lines;
        for (const LogEntry& entry : LogStore::shared().recent())
            lines << entry.message;
        return lines;
    }();
    // filter() keeps the lines that contain the text. One line each means that a failure is logged
    // once, and that each check failed for its own reason: the first by size, the second by time.
    EXPECT_EQ(logged.filter(u"larger than 65536 bytes"_s).size(), 1);
    EXPECT_EQ(logged.filter(u"took longer than 0.8 s"_s).size(), 1) << logged.join(u"\n"_s).toStdString();
}
