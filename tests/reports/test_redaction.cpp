#include "reports/logcollector.h"
#include "reports/logredactor.h"
#include "platform/log.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

namespace {

const QString M = QStringLiteral("\u2039redacted\u203A");

TEST(LogRedaction, MasksTypedTextTargetsAddressesTokensAndHomePaths)
{
    struct Row
    {
        QString message;
        QString masked;
    };
    const QString home = QStringLiteral("/home/ada");
    const QList<Row> rows{
        {QStringLiteral("typed \"hello world\" into field"), QStringLiteral("typed \"") + M + QStringLiteral("\" into field")},
        {QStringLiteral("say \"a \\\"quoted\\\" b\" done"), QStringLiteral("say \"") + M + QStringLiteral("\" done")},
        {QStringLiteral("unclosed \"rest of it"), QStringLiteral("unclosed \"") + M + u'"'},
        {QStringLiteral("ends \"in a backslash\\"), QStringLiteral("ends \"") + M + u'"'},
        {QStringLiteral("across \"two\nlines\" end"), QStringLiteral("across \"") + M + QStringLiteral("\" end")},
        {QStringLiteral("curly \u201Csecret words\u201D here"), QStringLiteral("curly \"") + M + QStringLiteral("\" here")},
        {QStringLiteral("dwell on key-a, then suggest-hello! and emoji-\U0001F600"),
         QStringLiteral("dwell on key-") + M + QStringLiteral(" then suggest-") + M + QStringLiteral(" and emoji-") + M},
        {QStringLiteral("correction-teh fired"), QStringLiteral("correction-") + M + QStringLiteral(" fired")},
        {QStringLiteral("monkey-wrench stays"), QStringLiteral("monkey-wrench stays")},
        {QStringLiteral("sign-in failed for ada.l@example.co.uk"), QStringLiteral("sign-in failed for ") + M},
        {QStringLiteral("proxy said Bearer eyJhbGciOi.eyJzdWIi.sig"), QStringLiteral("proxy said ") + M},
        {QStringLiteral("key sk_live_9aZ8bY7cX6dW5eV4fU3gT2 refused"), QStringLiteral("key ") + M + QStringLiteral(" refused")},
        {QStringLiteral("cannot open /home/ada/Music/x.wav or /home/adam/y"),
         QStringLiteral("cannot open ~/Music/x.wav or /home/adam/y")},
        {QStringLiteral("3 words in 120 ms"), QStringLiteral("3 words in 120 ms")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        const QString once = LogRedactor::maskMessage(row.message, home);
        EXPECT_EQ(once, row.masked);
        // Masking is stable: a second pass changes nothing.
        EXPECT_EQ(LogRedactor::maskMessage(once, home), once);
    }
}

TEST(LogRedaction, KeepsAllowedCategoriesInTimeOrderWithLevelWords)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const QList<LogRedactor::Entry> entries{
        {t.addSecs(2), QStringLiteral("errors"), QStringLiteral("fault"), QStringLiteral("third")},
        {t, QStringLiteral("hotkey"), QStringLiteral("info"), QStringLiteral("first")},
        {t, QStringLiteral("composition"), QStringLiteral("error"), QStringLiteral("typed")},
        {t, QStringLiteral("predict"), QStringLiteral("fault"), QStringLiteral("word")},
        {t, QStringLiteral("Hotkey"), QStringLiteral("info"), QStringLiteral("case differs")},
        {t, QStringLiteral("updates"), QStringLiteral("log"), QStringLiteral("second, same time")},
    };
    const QString time = t.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    const QStringList lines = LogRedactor::redact(entries);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], time + QStringLiteral(" [hotkey] info first"));
    EXPECT_EQ(lines[1], time + QStringLiteral(" [updates] log second, same time"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" [errors] fault third")));
}

TEST(LogRedaction, CapsByLinesAndBytesFromTheNewest)
{
    QStringList many;
    for (int i = 0; i < 401; ++i)
        many.append(QString::number(i));
    const QStringList capped = LogRedactor::cap(many);
    ASSERT_EQ(capped.size(), 400);
    EXPECT_EQ(capped.first(), QStringLiteral("1"));

    // Two lines of 32767 bytes plus their newlines fill 65536 exactly; one more byte drops the older
    // line and everything before it, even a short one.
    const QString half(32767, u'x');
    EXPECT_EQ(LogRedactor::cap({QStringLiteral("a"), half, half}).size(), 2);
    EXPECT_EQ(LogRedactor::cap({QString(), half + u'x', half}), QStringList{half});
    EXPECT_TRUE(LogRedactor::cap({QString(65536, u'y')}).isEmpty());
}

TEST(LogCollection, ReadsTheWindowOfTheApplicationsOwnLog)
{
    LogStore::shared().clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    static const Log hotkey(u"hotkey");
    static const Log composition(u"composition");
    hotkey.notice(u"chord %1 for %2", {pub(QStringLiteral("ctrl+space")), priv(QStringLiteral("Secret"))});
    composition.notice(u"typed %1", {pub(QStringLiteral("visible"))});
    const std::optional<QStringList> lines = LogCollector::recentLines(300, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 1);
    EXPECT_TRUE(lines->first().endsWith(QStringLiteral("[hotkey] notice chord ctrl+space for <private>")));
    // Nothing in the window is an empty list, not a failure.
    const std::optional<QStringList> earlier = LogCollector::recentLines(300, now.addSecs(-3600));
    ASSERT_TRUE(earlier.has_value());
    EXPECT_TRUE(earlier->isEmpty());
}

} // namespace
