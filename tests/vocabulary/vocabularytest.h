/*
 * Gives the vocabulary tests a common fixture that swaps the process-wide spell checker for a fake
 * and puts shared state back afterwards. SetUp installs the fake before a test body runs, and
 * TearDown resets the shared stores and removes the fake. The static helpers let a test find the
 * stores' data files and compare their contents.
 */
#pragma once

#include "support/fakes/platform/fakespellchecker.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"
#include "support/testplatform.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A fresh spell checker (knowing a few everyday words) and fresh word-shape caches per test.
class VocabularyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_checker = std::make_shared<FakeSpellChecker>(QStringList{
            QStringLiteral("the"), QStringLiteral("hello"), QStringLiteral("world"), QStringLiteral("meeting"),
            QStringLiteral("notes"), QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("new"),
            QStringLiteral("york"), QStringLiteral("city")});
        platform::install<SpellChecker>(m_checker);
        // The caches are keyed by word and outlive a change of checker, so answers left by an
        // earlier test would otherwise hide this test's fake.
        VocabularyStore::resetWordShapeCachesForTesting();
    }

    void TearDown() override
    {
        // The shared stores are reset while the fake is still installed; the service is cleared
        // last.
        VocabularyStore::resetSharedForTesting();
        InsertsStore::resetSharedForTesting();
        platform::install<SpellChecker>(nullptr);
    }

    static QString dataFile(const QString& name) { return AppDataDirectory::filePath(name); }
    static QString vocabularyPath() { return dataFile(VocabularyStore::fileName.toString()); }
    static QString insertsPath() { return dataFile(InsertsStore::fileName.toString()); }

    // A file that cannot be opened, invalid JSON and a root that is not an object all give an
    // empty object, so a test that expects emptiness cannot tell them apart by this result.
    static QJsonObject readJson(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static QStringList texts(const QList<SavedWord>& words)
    {
        QStringList result;
        for (const SavedWord& w : words)
            result.append(w.text);
        return result;
    }

    static QString repeated(QChar c, int count) { return QString(count, c); }

    // Valid only once SetUp has run, because it dereferences m_checker.
    FakeSpellChecker& checker() { return *m_checker; }

private:
    // Kept under its concrete type so tests can reach setGuesses() and the call counters, which
    // they use on the same object that is installed as the service.
    std::shared_ptr<FakeSpellChecker> m_checker;
};
