#pragma once

#include "ai/anthropicmessages.h"
#include "rawhttpserver.h"
#include "support/testplatform.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The end of a coroutine run from a test: its value or what it threw.
template <class T>
struct Outcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <class E>
    [[nodiscard]] std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) -> QCoro::Task<> {
        try {
            T value = co_await task;
            outcome->value = std::move(value);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }(std::move(task), outcome);
    return outcome;
}

template <class T>
Outcome<T> settle(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    EXPECT_TRUE(waitFor([&] { return outcome->done; })) << "the call never ended";
    return *outcome;
}

// A JSON string literal as the serializer writes it.
inline QByteArray jsonString(const QString& text)
{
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
    static QByteArray messages(const QByteArray& content) { return R"({"content":)" + content + "}"; }

    RawHttpServer anthropic;
    RawHttpServer proxy;
};
