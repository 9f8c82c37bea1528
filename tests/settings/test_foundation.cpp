/*
 * Checks the services that find the app's data folder, its install identifier, developer variables
 * and keychain items, plus the active keyboard layout in UserPreferences. The services are driven
 * through testplatform, which supplies the environment, home folder, settings store and keychain,
 * so a test arranges those before calling the service. DevEnvFile has two layers: parse() turns
 * text into a map, and resolve() combines the environment with the chosen file and leaves that
 * file's path in loadedPath().
 */
#include "platform/log.h"
#include "settings/apikeystore.h"
#include "settings/appdatadirectory.h"
#include "settings/devenvfile.h"
#include "settings/installid.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString homeFile() { return testplatform::homePath() + QStringLiteral("/.murnavel/dev.env"); }

TEST(AppDataDirectory, IsCreatedOnFirstUseUnderTheOverride)
{
    // Asserted first, because the later checks show that path() creates the folder only if it was
    // absent before.
    ASSERT_FALSE(QFileInfo::exists(testplatform::dataPath()));
    EXPECT_EQ(AppDataDirectory::path(), testplatform::dataPath());
    EXPECT_TRUE(QFileInfo(testplatform::dataPath()).isDir());
    EXPECT_EQ(AppDataDirectory::filePath(QStringLiteral("usage.json")), testplatform::dataPath() + QStringLiteral("/usage.json"));
}

TEST(AppDataDirectory, TestRunnerMarkerUsesTheTemporaryFolder)
{
    // The override set up for tests is removed so that the marker variable decides the path. The
    // check looks at the end of the path, so the temporary folder may sit under another root.
    testplatform::environment().unset(QStringLiteral("MURNAVEL_DATA_DIR"));
    testplatform::environment().set(QStringLiteral("XCTestConfigurationFilePath"), QString());
    EXPECT_TRUE(AppDataDirectory::path().endsWith(QStringLiteral("/tmp/MurnavelTests")));
}

TEST(InstallID, IsCreatedOnceAndStable)
{
    const QString first = InstallID::value();
    // The upper-case UUID form, 8-4-4-4-12 hex digits: 32 digits and 4 hyphens make the 36
    // characters expected in the next test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$")).match(first).hasMatch());
    EXPECT_EQ(InstallID::value(), first);
    EXPECT_EQ(testplatform::defaults().object(QStringLiteral("murnavel.installId")).toString(), first);
}

TEST(InstallID, EmptyIsReplacedAndAnyNonEmptyFormIsKept)
{
    // An empty stored identifier counts as missing and is replaced, but "legacy-id" is kept
    // although it is no UUID. The store is changed between the two calls and value() follows it,
    // so the result must not be cached in the process.
    testplatform::defaults().setValue(QStringLiteral("murnavel.installId"), QString());
    EXPECT_EQ(InstallID::value().size(), 36);
    testplatform::defaults().setValue(QStringLiteral("murnavel.installId"), QStringLiteral("legacy-id"));
    EXPECT_EQ(InstallID::value(), QStringLiteral("legacy-id"));
}

TEST(DevEnvFile, ParsesLinesAsTheFormatSays)
{
    // "export" is stripped only when whitespace follows, so exportB stays a name. The first equals
    // sign splits the line, giving D the value x=y. Quotes go only as a matching pair, which
    // leaves H and the lone quote of J untouched, and a # after a value belongs to it. Of the 18
    // lines, two are comments, two have no usable name or equals sign, and the second L overwrites
    // the first, leaving 13 entries.
    const auto values = DevEnvFile::parse(QStringLiteral(
        "# comment\n"
        "   # indented comment\n"
        "export A=1\n"
        "exportB=2\n"
        "export  C = 3 \n"
        "D=x=y\n"
        "=nameless\n"
        "no equals sign\n"
        "E=\n"
        "F=\"quoted\"\n"
        "G='single'\n"
        "H=\"mixed'\n"
        "I=\"\"\n"
        "J=\"\n"
        "K=value # not a comment\n"
        "L=first\n"
        "L=second\n"
        "M=crlf\r\n"));
    const QHash<QString, QString> expected{
        {QStringLiteral("A"), QStringLiteral("1")},
        {QStringLiteral("exportB"), QStringLiteral("2")},
        {QStringLiteral("C"), QStringLiteral("3")},
        {QStringLiteral("D"), QStringLiteral("x=y")},
        {QStringLiteral("E"), QString()},
        {QStringLiteral("F"), QStringLiteral("quoted")},
        {QStringLiteral("G"), QStringLiteral("single")},
        {QStringLiteral("H"), QStringLiteral("\"mixed'")},
        {QStringLiteral("I"), QString()},
        {QStringLiteral("J"), QStringLiteral("\"")},
        {QStringLiteral("K"), QStringLiteral("value # not a comment")},
        {QStringLiteral("L"), QStringLiteral("second")},
        {QStringLiteral("M"), QStringLiteral("crlf")},
    };
    EXPECT_EQ(values, expected);
}

TEST(DevEnvFile, EnvironmentBeatsFileAcrossNames)
{
    testplatform::writeFile(homeFile(), "A=from-file\nB=file-b\nEMPTY=\n");
    testplatform::environment().set(QStringLiteral("B"), QStringLiteral("env-b"));
    testplatform::environment().set(QStringLiteral("EMPTY_ENV"), QString());

    // The environment is searched for all the names before the file is consulted: B from the
    // environment wins although A comes first in the list and is in the file.
    EXPECT_EQ(DevEnvFile::resolve({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("env-b"));
    // An empty environment variable does not count as a value, so the search goes on to the file.
    // An empty entry in the file likewise gives no value.
    EXPECT_EQ(DevEnvFile::resolve({QStringLiteral("EMPTY_ENV"), QStringLiteral("A")}), QStringLiteral("from-file"));
    EXPECT_EQ(DevEnvFile::resolve({QStringLiteral("EMPTY")}), std::nullopt);
    EXPECT_EQ(DevEnvFile::loadedPath(), homeFile());
}

TEST(DevEnvFile, EmptyListReadsNoFile)
{
    testplatform::writeFile(homeFile(), "A=1\n");
    // With no names to look up, resolve() returns before opening a file, so loadedPath() stays
    // unset even though the home file exists.
    EXPECT_EQ(DevEnvFile::resolve({}), std::nullopt);
    EXPECT_EQ(DevEnvFile::loadedPath(), std::nullopt);
}

TEST(DevEnvFile, CandidateFiles)
{
    struct Case
    {
        const char* name;
        const char* variable;   // "@" stands for the custom file's absolute path
        bool customExists;
        const char* expected;   // "home" or "custom"
    };
    // In the second case custom.env exists but the variable does not name it, so existence alone
    // does not make it a candidate. When both files are usable, the custom one wins over home.
    const std::vector<Case> cases{
        {"missing custom file falls back to home", "@", false, "home"},
        {"empty variable means home only", "", true, "home"},
        {"tilde expands to home", "~/custom.env", true, "custom"},
        {"existing custom file wins", "@", true, "custom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases differ in whether custom.env exists, so what an earlier case set up must be
        // gone before this one writes its files.
        testplatform::reset();
        const QString custom = testplatform::homePath() + QStringLiteral("/custom.env");
        testplatform::writeFile(homeFile(), "A=home\n");
        if (c.customExists)
            testplatform::writeFile(custom, "A=custom\n");
        const QString variable = QString::fromLatin1(c.variable);
        testplatform::environment().set(QStringLiteral("MURNAVEL_ENV_FILE"), variable == u"@" ? custom : variable);
        EXPECT_EQ(DevEnvFile::resolve({QStringLiteral("A")}), QString::fromLatin1(c.expected));
        EXPECT_EQ(DevEnvFile::loadedPath(), QString::fromLatin1(c.expected) == u"home" ? homeFile() : custom);
    }
}

TEST(DevEnvFile, InvalidUtf8CountsAsUnreadable)
{
    const QString custom = testplatform::homePath() + QStringLiteral("/bad.env");
    // The bytes FF and FE never occur in UTF-8. The file is then skipped as a whole and the home
    // file is used, rather than A getting replacement characters.
    testplatform::writeFile(custom, "A=\xff\xfe\n");
    testplatform::writeFile(homeFile(), "A=home\n");
    testplatform::environment().set(QStringLiteral("MURNAVEL_ENV_FILE"), custom);
    EXPECT_EQ(DevEnvFile::resolve({QStringLiteral("A")}), QStringLiteral("home"));
}

TEST(APIKeyStore, DeletingAMissingItemIsQuiet)
{
    // The anthropic item alone is written, so the second delete finds nothing and must simply
    // return. deleteKeychainItem() takes just the service name; the entry it removes is the one
    // stored under the account "default".
    testplatform::keychain().write(QStringLiteral("com.murnavel.anthropic.apikey"), QStringLiteral("default"), "k");
    APIKeyStore::deleteKeychainItem(QStringLiteral("com.murnavel.anthropic.apikey"));
    APIKeyStore::deleteKeychainItem(QStringLiteral("com.murnavel.elevenlabs.apikey"));
    EXPECT_FALSE(testplatform::keychain().contains(QStringLiteral("com.murnavel.anthropic.apikey"), QStringLiteral("default")));
}

} // namespace

#include "settings/userpreferences.h"

TEST(UserPreferencesLayout, ActiveLayoutFollowsTheSetting)
{
    UserPreferences prefs;
    EXPECT_EQ(prefs.activeLayout()->name(), KeyboardLayoutProvider::forLayout(KeyboardLayoutID::qwerty)->name());
    prefs.setKeyboardLayoutID(KeyboardLayoutID::colemakDH);
    EXPECT_EQ(prefs.activeLayout()->name(), KeyboardLayoutProvider::forLayout(KeyboardLayoutID::colemakDH)->name());
    // Guards the two checks above: if both layouts had the same name, comparing names could not
    // tell them apart.
    EXPECT_NE(prefs.activeLayout()->name(), KeyboardLayoutProvider::forLayout(KeyboardLayoutID::qwerty)->name());
}
