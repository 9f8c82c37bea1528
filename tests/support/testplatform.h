#pragma once

#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakedefaultsstore.h"
#include "support/fakes/platform/fakeenvironment.h"
#include "support/fakes/platform/fakekeychain.h"
#include "support/fakes/platform/fakepasteboard.h"
#include "support/fakes/platform/fakespellchecker.h"
#include "support/fakes/platform/fakeuseridentity.h"

#include <QString>

// Every test starts with fresh fakes of the platform services and a private, empty home,
// temporary and data folder (the test main installs them before each test). These reach
// the installed fakes.
namespace testplatform {

[[nodiscard]] FakeClock& clock();
[[nodiscard]] FakeDefaultsStore& defaults();
[[nodiscard]] FakeEnvironment& environment();
[[nodiscard]] FakeKeychain& keychain();
[[nodiscard]] FakePasteboard& pasteboard();
[[nodiscard]] FakeSpellChecker& spellChecker();
[[nodiscard]] FakeUserIdentity& userIdentity();

// The per-test folders.
[[nodiscard]] QString homePath();
[[nodiscard]] QString dataPath();

// Replaces every fake with a fresh one and forgets process-wide cached state.
void reset();

// Writes `contents` to `path`, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& contents);

// Puts something at `path` that exists but cannot be read by this process: a file of mode
// 0200 holding `contents`, or, when running as root (who reads any file), a folder.
void makeUnreadable(const QString& path, const QByteArray& contents = "{}");
// Makes what makeUnreadable() put there a readable file holding `contents`.
void makeReadableAgain(const QString& path, const QByteArray& contents = "{}");

} // namespace testplatform
