#pragma once

#include "support/fakes/platform/fakedesktop.h"
#include "support/fakes/platform/fakemicrophoneauthorization.h"
#include "support/fakes/platform/fakepasteboard.h"
#include "focusedfield/focusedappreader.h"
#include "platform/service.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

#include <variant>

// A fake desktop with this application (process 100) and one other application in front
// (process 501, TextEdit by default) whose window holds one focused field.
class DesktopTest : public testing::Test
{
protected:
    static constexpr qint32 ownPID = 100;
    static constexpr qint32 appPID = 501;

    void SetUp() override
    {
        desktop = std::make_shared<FakeDesktop>(ownPID);
        pasteboard = &testplatform::pasteboard();
        microphone = std::make_shared<FakeMicrophoneAuthorization>();
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        platform::install<MicrophoneAuthorization>(microphone);
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
    }

    void TearDown() override
    {
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
        platform::install<MicrophoneAuthorization>(nullptr);
    }

    // An application in front with a focused field holding `text`, caret at the end.
    FakeElementRef focusedField(const QString& text, FakeElement::FieldOptions options = {},
                                const QString& bundleID = QStringLiteral("com.apple.TextEdit"))
    {
        app = desktop->addApplication(appPID, bundleID, QStringLiteral("Target"));
        window = desktop->addWindow(app, QStringLiteral("Untitled"));
        auto field = desktop->addTextField(window, options, text);
        desktop->focus(field);
        return field;
    }

    template <class T>
    static const T& value(const ReaderResult<T>& result)
    {
        if (const auto* error = std::get_if<FocusedAppReaderError>(&result))
            ADD_FAILURE() << "unexpected error: " << error->description().toStdString();
        static const T empty{};
        const auto* v = std::get_if<T>(&result);
        return v ? *v : empty;
    }

    template <class T>
    static std::optional<FocusedAppReaderError> errorOf(const ReaderResult<T>& result)
    {
        if (const auto* error = std::get_if<FocusedAppReaderError>(&result))
            return *error;
        return std::nullopt;
    }

    std::shared_ptr<FakeDesktop> desktop;
    FakePasteboard* pasteboard = nullptr;   // the test main's fresh one
    std::shared_ptr<FakeMicrophoneAuthorization> microphone;
    FakeElementRef app;
    FakeElementRef window;
};

inline std::ostream& operator<<(std::ostream& os, const TextRange& r)
{
    return os << "(" << r.location << ", " << r.length << ")";
}

inline std::ostream& operator<<(std::ostream& os, const TypingContext::Range& r)
{
    return os << "(" << r.location << ", " << r.length << ")";
}

// A context's range against the accessibility layer's.
inline bool operator==(const TypingContext::Range& a, const TextRange& b)
{
    return a.location == b.location && a.length == b.length;
}
