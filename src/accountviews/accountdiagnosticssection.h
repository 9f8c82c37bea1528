#pragma once

#include "prediction/predictiontierprobe.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class HubPillButton;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The settings' Diagnostics page: the version and build, the install identifier with a copy
// button, a plain-text report for support copied to the clipboard, and a probe that runs the
// three suggestion tiers once and lists each outcome and time. It changes no setting; its only
// outputs are the clipboard and its own state. The report tells only whether personal keys
// are present, never a key.
class AccountDiagnosticsSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds copiedFor{1500};

    using ProbeDone = std::function<void(QList<PredictionTierProbe::TierStatus>)>;
    // Runs the tiers once and calls back on the main thread with their rows.
    using Probe = std::function<void(ProbeDone)>;

    // `accessibilityTrusted` is read for each report.
    AccountDiagnosticsSection(std::function<bool()> accessibilityTrusted, Probe probe, QWidget* parent = nullptr);

    // The three suggestion tiers over `rewriter`, which may be null (the rewrite tier then
    // reports itself not set up).
    [[nodiscard]] static Probe tierProbe(std::shared_ptr<RewriteTierCalls> rewriter);

    // "<version> (<build>)" as reports give them; the build "?" when the build has none.
    [[nodiscard]] static QString appVersion();
    // Nine lines joined by line feeds, none after the last. The cloud line follows `probed`,
    // the rows of the last probe run on the page.
    [[nodiscard]] static QString report(bool accessibilityTrusted,
                                        const QList<PredictionTierProbe::TierStatus>& probed = {});

    void copyInstallID();
    void copyDiagnostics();
    void runProbe();

    [[nodiscard]] bool isProbing() const { return m_probing; }
    [[nodiscard]] bool installIDCopied() const { return m_installIDCopied; }
    [[nodiscard]] const QList<PredictionTierProbe::TierStatus>& probeResults() const { return m_probeResults; }
    [[nodiscard]] HubPillButton* copyInstallIDButton() const { return m_copyInstallID; }
    [[nodiscard]] HubPillButton* copyReportButton() const { return m_copyReport; }
    [[nodiscard]] HubPillButton* runTestButton() const { return m_runTest; }
    [[nodiscard]] QProgressBar* probeProgress() const { return m_progress; }
    // The result list; hidden while there are no results.
    [[nodiscard]] QWidget* resultsList() const { return m_results; }

private:
    void setInstallIDCopied(bool copied);
    void setProbing(bool probing);
    void showResults();

    std::function<bool()> m_accessibilityTrusted;
    Probe m_probe;
    QList<PredictionTierProbe::TierStatus> m_probeResults;
    bool m_probing = false;
    bool m_installIDCopied = false;

    HubPillButton* m_copyInstallID = nullptr;
    HubPillButton* m_copyReport = nullptr;
    HubPillButton* m_runTest = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultsLayout = nullptr;
};
