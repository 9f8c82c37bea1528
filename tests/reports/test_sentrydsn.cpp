#include "reports/sentrydsn.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

TEST(SentryDSN, ParsesOnlyAddressesWithKeyHostAndProject)
{
    struct Row
    {
        const char* text;
        bool parses;
        const char* key;
        const char* host;
        const char* project;
        const char* prefix;
    };
    const QList<Row> rows{
        {"https://abc123@o1.ingest.sentry.io/4501", true, "abc123", "o1.ingest.sentry.io", "4501", ""},
        {"https://abc123:secret@sentry.example.org:9000/base/path/42", true, "abc123", "sentry.example.org", "42", "/base/path"},
        {"  http://k@localhost/7/  ", true, "k", "localhost", "7", ""},
        {"", false, "", "", "", ""},
        {"https://o1.ingest.sentry.io/4501", false, "", "", "", ""},
        {"https://abc123@/4501", false, "", "", "", ""},
        {"https://abc123@o1.ingest.sentry.io", false, "", "", "", ""},
        {"https://abc123@o1.ingest.sentry.io/", false, "", "", "", ""},
        {"ftp://abc123@o1.ingest.sentry.io/4501", false, "", "", "", ""},
        {"not a dsn", false, "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<SentryDSN> dsn = SentryDSN::parse(QString::fromUtf8(row.text));
        ASSERT_EQ(dsn.has_value(), row.parses);
        if (!dsn)
            continue;
        EXPECT_EQ(dsn->publicKey, QString::fromUtf8(row.key));
        EXPECT_EQ(dsn->host, QString::fromUtf8(row.host));
        EXPECT_EQ(dsn->projectID, QString::fromUtf8(row.project));
        EXPECT_EQ(dsn->pathPrefix, QString::fromUtf8(row.prefix));
    }
}

TEST(SentryDSN, TheEnvironmentOverridesTheBuildValue)
{
    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"), QStringLiteral("https://key@host.example/12"));
    ASSERT_TRUE(SentryDSN::configured().has_value());
    EXPECT_EQ(SentryDSN::configured()->projectID, QStringLiteral("12"));
    testplatform::environment().set(QStringLiteral("MURNAVEL_SENTRY_DSN"), QStringLiteral("https://host.example/12"));
    EXPECT_FALSE(SentryDSN::configured().has_value());
}
