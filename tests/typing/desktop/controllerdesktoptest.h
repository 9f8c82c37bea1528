#pragma once

#include "history/usageanalyticsstore.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "platform/linux/xtesteventposter.h"
#include "support/atspidesktoptest.h"
#include "support/testplatform.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

// The typing controller on a private X server and accessibility bus: keys go out through XTest,
// fields are read and written over AT-SPI, the controller's timers run on the test clock.
class ControllerDesktopTest : public AtspiDesktopTest
{
protected:
    void SetUp() override
    {
        AtspiDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_poster = std::make_shared<XTestEventPoster>();
        if (!m_poster->isAvailable())
            GTEST_SKIP() << "the X server has no XTest extension";
        platform::install<KeyEventPoster>(m_poster);
        platform::install<InputEventPoster>(m_poster);
    }

    void TearDown() override
    {
        m_controller.reset();
        m_injector.reset();
        m_reader.reset();
        platform::install<KeyEventPoster>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        m_poster.reset();
        AtspiDesktopTest::TearDown();
    }

    // Waits while the controller's timers (on the test clock, `step` per look) and the event
    // loop move on.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds step = std::chrono::milliseconds(50))
    {
        return testprocess::waitUntil([&] {
            testplatform::clock().advance(step);
            return condition();
        });
    }

    // The controller's services over the desktop's reader and keys, with stores of its own.
    MurnavelController::Services desktopServices()
    {
        m_reader = std::make_unique<FocusedAppReader>();
        m_injector = std::make_unique<KeyInjector>();
        m_usage = std::make_unique<UsageAnalyticsStore>();
        m_vocabulary = std::make_unique<VocabularyStore>();
        m_inserts = std::make_unique<InsertsStore>();
        MurnavelController::Services services;
        services.target = std::make_shared<DesktopTypingTarget>(*m_reader, *m_injector);
        services.reader = m_reader.get();
        services.usage = m_usage.get();
        services.vocabulary = m_vocabulary.get();
        services.inserts = m_inserts.get();
        return services;
    }

    std::shared_ptr<DesktopTypingTargetWriter> desktopWriter()
    {
        return std::make_shared<DesktopTypingTargetWriter>(*m_reader, *m_injector);
    }

    std::shared_ptr<XTestEventPoster> m_poster;
    std::unique_ptr<FocusedAppReader> m_reader;
    std::unique_ptr<KeyInjector> m_injector;
    std::unique_ptr<UsageAnalyticsStore> m_usage;
    std::unique_ptr<VocabularyStore> m_vocabulary;
    std::unique_ptr<InsertsStore> m_inserts;
    std::unique_ptr<MurnavelController> m_controller;
};
