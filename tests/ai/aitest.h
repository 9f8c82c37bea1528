/*
 * Supplies the AI tests with a JSON string helper and a fixture that points the Anthropic and
 * proxy addresses at local servers through the environment.
 */
#pragma once

#include "ai/anthropicmessages.h"
#include "support/loopbackserver.h"
#include "support/asynctest.h"
#include "support/testplatform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>


// A JSON string literal as the serializer writes it.
inline QByteArray jsonString(const QString& text)
{
    // The string is wrapped in an array to form a document, then the brackets are cut off: ["a"]
    // has 5 bytes, and the 3 from index 1 are "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Anthropic and the cloud proxy played by two loopback servers.
class AIRouteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AnthropicMessages::resetForTesting();
        testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_URL"), anthropic.baseURL().toString());
        testplatform::environment().set(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), proxy.baseURL().toString());
    }
    void useKey(const QString& key = QStringLiteral("sk-test-key"))
    {
        testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), key);
    }
    // The content must already be valid JSON, as it is inserted unescaped.
    static QByteArray messages(const QByteArray& content) { return R"({"content":)" + content + "}"; }

    LoopbackServer anthropic;
    LoopbackServer proxy;
};
