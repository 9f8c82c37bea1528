#pragma once

#include "prediction/modelfallback.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// A fresh word model per test: no learned stores, and seeds only where a test writes them.
class ModelFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModelFallback::resetForTesting();
        ModelFallback::setSeedResourcePath(testplatform::dataPath() + QStringLiteral("/no-seeds.deflate"));
    }
    void TearDown() override { ModelFallback::resetForTesting(); }

    // Writes `json` as a seed resource and points the model at it.
    static void useSeeds(const QByteArray& json)
    {
        const QString path = testplatform::dataPath() + QStringLiteral("/seeds.deflate");
        testplatform::writeFile(path, NgramSeeds::deflateRaw(json));
        ModelFallback::setSeedResourcePath(path);
    }

    static QJsonObject storedJson(const QString& key)
    {
        return QJsonDocument::fromJson(testplatform::defaults().dataReading(key).value_or(QByteArray())).object();
    }

    static qint64 count(const NgramStore& store, const QString& context, const QString& next)
    {
        return store.value(context).value(next, 0);
    }

    static QString key(const char* first, const char* second)
    {
        return trigramKey(QString::fromUtf8(first), QString::fromUtf8(second));
    }
};
