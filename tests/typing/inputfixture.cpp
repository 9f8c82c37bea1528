/*
 * Connects the controller to a fake desktop, so that a key tap or an accepted chip ends as text in
 * a fake field. SetUp installs the desktop as the platform's services and builds the reader,
 * injector, target and writer on it; c() joins them into a controller on first use. Tests then
 * focus a field, type or accept, and compare the field's text and the usage counters.
 */
#include "inputfixture.h"

#include "history/usagefile.h"
#include "platform/service.h"

void InputTest::SetUp()
{
    TypingTest::SetUp();
    desktop = std::make_shared<FakeDesktop>(100);
    // The same object takes the posted keys and answers the Accessibility reads, so typed text
    // shows up in the field that is read back.
    platform::install<Accessibility>(desktop);
    platform::install<Workspace>(desktop);
    platform::install<KeyEventPoster>(desktop);
    FocusedAppReader::resetWebAccessibilityRequestsForTesting();
    reader = std::make_unique<FocusedAppReader>();
    injector = std::make_unique<KeyInjector>();
    desktopTarget = std::make_shared<DesktopTypingTarget>(*reader, *injector);
    writer = std::make_shared<DesktopTypingTargetWriter>(*reader, *injector);
}

void InputTest::TearDown()
{
    // The controller holds a raw pointer to the reader, so it is released before it.
    m_controller.reset();
    reader.reset();
    injector.reset();
    platform::install<Accessibility>(nullptr);
    platform::install<Workspace>(nullptr);
    platform::install<KeyEventPoster>(nullptr);
    TypingTest::TearDown();
}

FakeElementRef InputTest::focusedField(const QString& text, const QString& bundleID, FakeElement::FieldOptions options)
{
    // Process 501 is created once per desktop. A second call adds a new window to it and ignores
    // its bundleID argument.
    auto app = desktop->application(501);
    if (!app)
        app = desktop->addApplication(501, bundleID, QStringLiteral("Target"));
    auto field = desktop->addTextField(desktop->addWindow(app, QStringLiteral("Untitled")), options, text);
    desktop->focus(field);
    return field;
}

MurnavelController& InputTest::c()
{
    if (!m_controller) {
        MurnavelController::Services services;
        services.target = desktopTarget;
        services.reader = reader.get();
        services.predictions = predictions;
        services.usage = usage.get();
        services.vocabulary = vocabulary.get();
        services.inserts = inserts.get();
        // Pauses are noted instead of slept, so tests don't wait for them.
        services.pause = [this](std::chrono::milliseconds ms) { pauses.append(ms); };
        m_controller = std::make_unique<MurnavelController>(std::move(services));
        m_controller->setInputServices({writer, autocorrect ? autocorrect : rules, nullptr, nullptr});
    }
    return *m_controller;
}

void InputTest::typeKeys(const QString& text)
{
    // Goes by UTF-16 unit: "it's" becomes letter, letter, character, letter. A character outside
    // the basic plane would arrive as two taps.
    for (const QChar ch : text) {
        if (ch == u' ')
            c().handleKeyTap(keys::space());
        else if (ch.isLetter())
            c().handleKeyTap(keys::letter(ch));
        else
            c().handleKeyTap(keys::character(QString(ch)));
    }
}

namespace {
template <class F>
qint64 sumBuckets(const UsageAnalyticsStore& store, F field)
{
    qint64 total = 0;
    for (const auto& bucket : store.data().buckets)
        total += field(bucket);
    return total;
}
} // namespace

qint64 InputTest::chipAccepts() const
{
    return sumBuckets(*usage, [](const UsageDailyBucket& b) { return b.chipAccepts; });
}

qint64 InputTest::keystrokesSaved() const
{
    // A bucket with no saved-keystrokes value counts as 0.
    return sumBuckets(*usage, [](const UsageDailyBucket& b) { return b.keystrokesSaved.value_or(0); });
}

qint64 InputTest::chipOffers() const
{
    return sumBuckets(*usage, [](const UsageDailyBucket& b) { return b.chipOffers; });
}
