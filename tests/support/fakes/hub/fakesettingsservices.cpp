/*
 * Answers settings requests from values the test sets beforehand, counting trust requests and
 * erases as they come.
 */
#include "support/fakes/hub/fakesettingsservices.h"

#include "support/fakes/hub/fakehubsession.h"
#include "panels/custompanelstore.h"
#include "settings/appdatadirectory.h"

FakeSettingsServices::FakeSettingsServices(FakeHubSession* hub) : m_hub(hub) {}

FakeSettingsServices::~FakeSettingsServices() = default;

std::optional<QString> FakeSettingsServices::requestAccessibilityTrust()
{
    ++trustRequests;
    // The hub gets the answer either way, so a refusal also withdraws trust it had.
    if (m_hub)
        m_hub->setAccessibilityTrusted(grantAnswer);
    if (grantAnswer)
        return std::nullopt;
    return trustFailure;
}

std::optional<QString> FakeSettingsServices::setLoginItemRegistered(bool registered)
{
    // A queued failure is used up by one call and leaves loginStatus unchanged; the next call
    // succeeds.
    if (nextLoginItemFailure) {
        std::optional<QString> failure = nextLoginItemFailure;
        nextLoginItemFailure.reset();
        return failure;
    }
    loginStatus = registered ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    return std::nullopt;
}

void FakeSettingsServices::eraseAllUserData()
{
    ++erases;
    if (onErase)
        onErase();
}

CustomPanelStore& FakeSettingsServices::panelStore()
{
    // Created on first use, so the data folder's path is asked for only then.
    if (!m_store)
        m_store = std::make_unique<CustomPanelStore>(AppDataDirectory::filePath(CustomPanelStore::fileName.toString()));
    return *m_store;
}
