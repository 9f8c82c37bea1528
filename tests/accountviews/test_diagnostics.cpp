/*
 * Checks the diagnostics report text, the two copy buttons and the list of probe results. The text
 * cases call the static report() directly, while the page cases construct the section with an
 * accessibility callback and a probe whose answer the fixture holds back. A test starts a run,
 * looks at the busy state, then calls the stored callback to deliver rows. Environment, clipboard
 * and clock come from testplatform, so keys can be planted, clipboard items compared and timers
 * stepped without real waiting.
 */
#include "accountviews/accountdiagnosticssection.h"
#include "hub/kit/hubcontrols.h"
#include "settings/installid.h"
#include "reports/appversion.h"
#include "support/testplatform.h"
#include "transcription/dictationengine.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using TierStatus = PredictionTierProbe::TierStatus;

// Keeps the callback of the latest probe so that a test decides when results arrive. It is filled
// only once a page starts a probe, so a run must come before calling it.
class DiagnosticsTest : public testing::Test
{
protected:
    // A probe that answers only when the test says so.
    AccountDiagnosticsSection::Probe heldProbe()
    {
        // The closure writes into the fixture, which outlives the page because each page is a
        // local of the test body.
        return [this](AccountDiagnosticsSection::ProbeDone done) {
            ++probes;
            pending = std::move(done);
        };
    }

    // Counts started probes, so a refused second run shows up as an unchanged number.
    int probes = 0;
    AccountDiagnosticsSection::ProbeDone pending;
};

TEST_F(DiagnosticsTest, TheReportHasNineLinesAndNoKey)
{
    const QString id = InstallID::value();
    // The version and build as bug and crash reports carry them.
    const QString version = AppVersion::shortVersion() + QStringLiteral(" (") + AppVersion::buildNumber() + u')';
    const QString report = AccountDiagnosticsSection::report(true);
    // With a trailing newline the split below would yield a tenth, empty entry.
    EXPECT_FALSE(report.endsWith(u'\n'));
    EXPECT_EQ(report.split(u'\n'), (QStringList{
                                       QStringLiteral("Murnavel diagnostics"),
                                       QStringLiteral("version: ") + version,
                                       QStringLiteral("install: ") + id,
                                       QStringLiteral("accessibility: true"),
                                       QStringLiteral("cloud_ai: active"),
                                       QStringLiteral("cloud_dictation: active"),
                                       QStringLiteral("dictation_engine: assemblyai (built-in default)"),
                                       QStringLiteral("dev_byok_dictation: false"),
                                       QStringLiteral("dev_byok_anthropic: false"),
                                   }));

    const QString dictationKey = QStringLiteral("secret-dictation-key");
    const QString anthropicKey = QStringLiteral("secret-anthropic-key");
    // Takes the variable's name from the engine's own list, so the test does not depend on its
    // spelling. Both planted values contain the word "secret", which the last check looks for in
    // the whole report.
    testplatform::environment().set(DictationEngines::personalKeyNames(DictationEngine::assemblyAI).first(), dictationKey);
    testplatform::environment().set(QStringLiteral("ANTHROPIC_API_KEY"), anthropicKey);
    // Neither the environment nor the application object changes what the build is.
    testplatform::environment().set(QStringLiteral("MURNAVEL_BUILD_NUMBER"), QStringLiteral("42"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9"));
    const QStringList lines = AccountDiagnosticsSection::report(false).split(u'\n');
    // Restored before the first assertion, since a failing ASSERT leaves the function at once and
    // would skip a later reset.
    QCoreApplication::setApplicationVersion(QString());
    // Must stop the test on failure, because the lines below index up to 8.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], QStringLiteral("version: ") + version);
    EXPECT_EQ(lines[3], u"accessibility: false");
    EXPECT_EQ(lines[7], u"dev_byok_dictation: true");
    EXPECT_EQ(lines[8], u"dev_byok_anthropic: true");
    EXPECT_FALSE(lines.join(u'\n').contains(u"secret"));
}

// The cloud line says what the page's last probe of the cloud found; a probe of a personal
// key says nothing about the cloud.
TEST_F(DiagnosticsTest, TheCloudLineFollowsTheProbe)
{
    // The spell row passes in every case, so only the rewrite row can change the cloud line.
    const auto rewrite = [](bool ok, const QString& detail) {
        return QList<TierStatus>{TierStatus{QStringLiteral("spell"), QStringLiteral("Spell"), true, 1, QStringLiteral("x")},
                                 TierStatus{QStringLiteral("rewrite"), QStringLiteral("Cloud rewrite"), ok, 2, detail}};
    };
    const struct
    {
        const char* name;
        // An empty list stands for a page that has not probed yet.
        QList<TierStatus> probed;
        bool personalKey;
        // In the failing case the detail "Sign in to\nuse AI" is expected as "(Sign in to use
        // AI)": a line break turns into a space, which keeps the report at nine lines.
        const char* line;
    } cases[] = {
        {"no probe yet", {}, false, "cloud_ai: active"},
        {"the cloud answered", rewrite(true, QStringLiteral("Hello, world.")), false, "cloud_ai: active"},
        {"the cloud failed", rewrite(false, QStringLiteral("Sign in to\nuse AI")), false, "cloud_ai: failed (Sign in to use AI)"},
        {"a personal key failed", rewrite(false, QStringLiteral("401")), true, "cloud_ai: active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key stays set for later rounds of the loop, so the case that needs it has to come
        // last.
        if (c.personalKey)
            testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QStringLiteral("k"));
        const QStringList lines = AccountDiagnosticsSection::report(true, c.probed).split(u'\n');
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[4], QString::fromUtf8(c.line));
    }

    // The page's copy carries its own probe's rows.
    testplatform::environment().unset(QStringLiteral("MURNAVEL_ANTHROPIC_KEY"));
    // With the key removed, a failed rewrite row counts against the cloud again. If it were still
    // set, the line would read active, as in the last case of the table.
    AccountDiagnosticsSection page([] { return true; }, heldProbe());
    page.runProbe();
    pending(rewrite(false, QStringLiteral("offline")));
    page.copyReportButton()->click();
    // The newlines on both sides make this match a complete line, not a part of one.
    EXPECT_TRUE(testplatform::pasteboard().string().value_or(QString()).contains(u"\ncloud_ai: failed (offline)\n"));
}

TEST_F(DiagnosticsTest, CopyingReplacesTheClipboardWithOnePlainTextItem)
{
    // Two items, the first with an image and HTML, fill the clipboard beforehand. Comparing with a
    // list of exactly one text item then proves that the second item and the other formats are
    // gone.
    PasteboardItem before;
    before.setData(QStringLiteral("image/png"), "png");
    before.setData(QStringLiteral("text/html"), "<b>x</b>");
    testplatform::pasteboard().writeItems({before, PasteboardItem::fromText(QStringLiteral("second"))});
    AccountDiagnosticsSection page([] { return true; }, heldProbe());
    page.copyReportButton()->click();
    EXPECT_EQ(testplatform::pasteboard().items(),
              QList<PasteboardItem>{PasteboardItem::fromText(AccountDiagnosticsSection::report(true))});

    page.copyInstallIDButton()->click();
    EXPECT_EQ(testplatform::pasteboard().items(), QList<PasteboardItem>{PasteboardItem::fromText(InstallID::value())});
}

// Each press resets on its own timer: the first press's reset turns the label back.
TEST_F(DiagnosticsTest, CopiedTurnsBackToCopy)
{
    AccountDiagnosticsSection page([] { return false; }, heldProbe());
    HubPillButton* copy = page.copyInstallIDButton();
    EXPECT_EQ(copy->text(), u"Copy");
    copy->click();
    EXPECT_EQ(copy->text(), u"Copied!");
    // The reset comes 1500 ms after a press. With presses at 0 and 1000 ms, the label still reads
    // "Copied!" at 1499 ms and turns back at 1500 ms, although the second press is then only 500
    // ms old.
    testplatform::clock().advance(1000ms);
    copy->click();
    testplatform::clock().advance(499ms);
    EXPECT_EQ(copy->text(), u"Copied!");
    testplatform::clock().advance(1ms);
    EXPECT_EQ(copy->text(), u"Copy");
    EXPECT_FALSE(page.installIDCopied());
}

TEST_F(DiagnosticsTest, ProbeRowsAndTheBusyState)
{
    AccountDiagnosticsSection page([] { return false; }, heldProbe());
    // A child of a hidden window reports itself as not visible, so without this call the two
    // checks below would pass whatever the page did.
    page.show();
    EXPECT_FALSE(page.resultsList()->isVisible()) << "no results, no list";
    EXPECT_FALSE(page.probeProgress()->isVisible());

    page.runTestButton()->click();
    EXPECT_TRUE(page.isProbing());
    EXPECT_FALSE(page.runTestButton()->isEnabled());
    EXPECT_TRUE(page.probeProgress()->isVisible());
    // Calls the method directly, past the disabled button, so the refusal has to come from
    // runProbe() itself.
    page.runProbe();
    EXPECT_EQ(probes, 1) << "one probe at a time";

    const QString longDetail = QStringLiteral("The rewrite service answered with an error that goes on and on. ").repeated(6);
    // Delivering the rows is a plain call. The checks follow without running the event loop, so
    // the page must update within the callback.
    pending({TierStatus{QStringLiteral("spell"), QStringLiteral("Spell checker"), true, 12, QStringLiteral("schedule")},
             TierStatus{QStringLiteral("rewrite"), QStringLiteral("AI rewrite"), false, 0, longDetail}});
    EXPECT_FALSE(page.isProbing());
    EXPECT_TRUE(page.runTestButton()->isEnabled());
    EXPECT_FALSE(page.probeProgress()->isVisible());
    EXPECT_TRUE(page.resultsList()->isVisible());

    struct Row
    {
        QString id, status, title;
    };
    for (const Row& row : {Row{QStringLiteral("spell"), QStringLiteral("OK"), QStringLiteral("Spell checker \u2014 12ms")},
                           Row{QStringLiteral("rewrite"), QStringLiteral("FAIL"), QStringLiteral("AI rewrite \u2014 0ms")}}) {
        SCOPED_TRACE(row.id.toStdString());
        // Each row is found by an object name made of a fixed prefix and the tier's id, so
        // renaming either breaks the lookup.
        auto* widget = page.findChild<QWidget*>(QStringLiteral("diagnostics-result-") + row.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("diagnostics-result-status"))->text(), row.status);
        EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("diagnostics-result-title"))->text(), row.title);
    }
    QLabel* detail = page.findChild<QWidget*>(QStringLiteral("diagnostics-result-rewrite"))
                         ->findChild<QLabel*>(QStringLiteral("diagnostics-result-detail"));
    // The text is repeated six times to overflow. The label may take two lines at most and must
    // end in an ellipsis, while the accessible name keeps the uncut text.
    EXPECT_LE(detail->height(), 2 * detail->fontMetrics().lineSpacing());
    EXPECT_TRUE(detail->text().endsWith(u'\u2026'));
    EXPECT_EQ(detail->accessibleName(), longDetail) << "the whole detail stays readable";

    // A new run keeps the old rows until its own replace them.
    page.runTestButton()->click();
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("diagnostics-result-spell")), nullptr);
    pending({TierStatus{QStringLiteral("fallback"), QStringLiteral("Word model"), true, 3, QString()}});
    // No event loop runs between the callback and this search, so old rows must already be out of
    // the page's child tree. A row merely queued with deleteLater() would still be found.
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("diagnostics-result-spell")), nullptr);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("diagnostics-result-fallback")), nullptr);
}

} // namespace
