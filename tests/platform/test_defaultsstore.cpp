#include "platform/fake/fakedefaultsstore.h"
#include "platform/linux/jsondefaultsstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = DefaultsStore::Kind;

struct KindCase
{
    const char* key;
    QVariant written;
    Kind kind;
};

std::vector<KindCase> kindCases()
{
    return {
        {"bool", QVariant(true), Kind::Boolean},
        {"int", QVariant(40), Kind::Integer},
        {"bigInt", QVariant(qint64(0x1FFFFFFFFLL)), Kind::Integer},
        {"wholeDouble", QVariant(40.0), Kind::Double},
        {"double", QVariant(40.5), Kind::Double},
        {"string", QVariant(QStringLiteral("40")), Kind::String},
        {"data", QVariant(QByteArray("\x00\xff[]", 4)), Kind::Data},
        {"date", QVariant(QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::UTC)), Kind::Date},
        {"array", QVariant(QStringList{QStringLiteral("a"), QString()}), Kind::StringArray},
    };
}

TEST(JsonDefaultsStore, KeepsEveryKindApartAcrossReload)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    {
        JsonDefaultsStore store(path);
        for (const auto& c : kindCases())
            store.setValue(QString::fromLatin1(c.key), c.written);
    }
    JsonDefaultsStore reloaded(path);
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        ASSERT_EQ(reloaded.kind(key), c.kind);
        EXPECT_EQ(reloaded.object(key), DefaultsStore::normalized(c.written));
    }
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(JsonDefaultsStore, UnparsableFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    JsonDefaultsStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    store.setValue(QStringLiteral("a"), 1);
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

TEST(JsonDefaultsStore, ErasingRemovesTheSetAsideCopyAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    for (const QString& name : {QStringLiteral("defaults.json"), QStringLiteral("defaults.json.bak"), QStringLiteral("other.json.corrupt")}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    JsonDefaultsStore store(path);
    store.setValue(QStringLiteral("a"), 1);
    ASSERT_GT(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "the unreadable file was set aside";

    store.removeSetAsideCopies();
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("defaults.json"), QStringLiteral("defaults.json.bak"), QStringLiteral("other.json.corrupt")}));
    EXPECT_EQ(JsonDefaultsStore(path).object(QStringLiteral("a")), QVariant(qint64(1)));
}

TEST(JsonDefaultsStore, BatchWriteAndRemovalPersist)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.json"));
    {
        JsonDefaultsStore store(path);
        store.setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
        store.remove(QStringLiteral("a"));
        store.setValue(QStringLiteral("c"), QVariant());   // invalid removes
    }
    JsonDefaultsStore reloaded(path);
    EXPECT_EQ(reloaded.keys(), QStringList{QStringLiteral("b")});
}

TEST(DefaultsStoreReadings, FollowTheStoredKind)
{
    FakeDefaultsStore d;
    d.setValue(QStringLiteral("yes"), QStringLiteral("YES"));
    d.setValue(QStringLiteral("num"), 2);
    d.setValue(QStringLiteral("dbl"), 40.5);
    d.setValue(QStringLiteral("text"), QStringLiteral("hello"));
    d.setValue(QStringLiteral("bool"), true);

    EXPECT_TRUE(d.boolReading(QStringLiteral("yes")));
    EXPECT_TRUE(d.boolReading(QStringLiteral("num")));
    EXPECT_FALSE(d.boolReading(QStringLiteral("text")));
    EXPECT_FALSE(d.boolReading(QStringLiteral("absent")));
    EXPECT_EQ(d.stringReading(QStringLiteral("num")), QStringLiteral("2"));
    EXPECT_EQ(d.stringReading(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(d.integerReading(QStringLiteral("dbl")), 40);
    EXPECT_EQ(d.doubleReading(QStringLiteral("text")), 0.0);
    EXPECT_EQ(d.dataReading(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(d.kind(QStringLiteral("bool")), Kind::Boolean);
    EXPECT_EQ(d.kind(QStringLiteral("num")), Kind::Integer);
}

} // namespace
