/*
 * Builds the diagnostics part of the account page: version and install ID, a report to copy, and a
 * connectivity test. The constructor lays out the fixed rows and connects three buttons. A test
 * run goes from runProbe() through the injected probe to m_probeResults, from which showResults()
 * rebuilds the result rows. The report reads the same stored results, so a test run beforehand can
 * change its cloud line. Of the results only the latest set is kept, in memory.
 */
#include "accountviews/accountdiagnosticssection.h"

#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "hub/kit/hubsurfaces.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "reports/appversion.h"
#include "settings/devenvfile.h"
#include "settings/installid.h"
#include "settings/rawenum.h"
#include "transcription/dictationengine.h"
#include "transcription/transcriptiondispatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString truth(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The accessible name is fixed to the text given here. A caller that later shortens the visible
// text, as the install ID row does, still leaves the full value to screen readers.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour, HubFontDesign design,
              const QString& name)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    // Plain text keeps Qt from guessing at rich text, so angle brackets in a value show as typed.
    l->setTextFormat(Qt::PlainText);
    l->setAccessibleName(text);
    styleHubLabel(l, size, weight, colour, design);
    return l;
}

void writePlainText(const QString& text)
{
    // One item, replacing whatever the clipboard held, of any type.
    platform::service<Pasteboard>().writeItems({PasteboardItem::fromText(text)});
}

// The detail line: at most two lines, the rest cut with an ellipsis.
class TwoLineLabel : public QLabel
{
public:
    // Keeps the full text in m_full, because text() may hold a cut version. The tooltip and the
    // accessible name give the full text as well.
    explicit TwoLineLabel(const QString& text) : m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAccessibleName(text);
        setToolTip(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    // The font may be set after construction, as showResults() does, so the fit is repeated when
    // the label appears with its final font.
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        fit();
    }

private:
    // Chooses the longest tried prefix that wraps to two lines at the current width, then fixes
    // the height to match. It starts from m_full each time, so a label that grows wider gets its
    // words back.
    void fit()
    {
        const QFontMetrics metrics(font());
        // Before the first layout the width can be zero or less; one pixel keeps the measuring
        // rectangle valid.
        const int width = std::max(1, contentsRect().width());
        QString shown = m_full;
        // The height of 10000 only leaves room for wrapping, so the measured height tells how many
        // lines the text really needs.
        if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() > 2 * metrics.lineSpacing()) {
            int keep = int(shown.size());
            while (keep > 0
                   && metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown.left(keep) + u'\u2026').height()
                          > 2 * metrics.lineSpacing())
                keep = keep * 9 / 10;
            // Trimming avoids a gap between the last word and the ellipsis.
            shown = shown.left(keep).trimmed() + u'\u2026';
        }
        // New text asks for a new layout, which can resize the label and lead back here. Skipping
        // equal text lets that settle.
        if (shown != text())
            setText(shown);
        // One line of text gets the height of one line; the cap of two applies even when the
        // font's bounds measure slightly more.
        setFixedHeight(std::min(metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height(),
                                2 * metrics.lineSpacing()));
    }

    QString m_full;
};

} // namespace

AccountDiagnosticsSection::Probe AccountDiagnosticsSection::tierProbe(std::shared_ptr<RewriteTierCalls> rewriter)
{
    // probeAll() gets a bare pointer, so ownership rests with the two closures: the completion
    // callback holds its own copy of the shared pointer.
    return [rewriter](ProbeDone done) {
        // The calls stay alive until the probe is done, also when the page has gone.
        PredictionTierProbe::probeAll(rewriter.get(), [rewriter, done](QList<PredictionTierProbe::TierStatus> rows) {
            done(std::move(rows));
        });
    };
}

// Both functions may be empty: without the first the report says accessibility is false, and
// without the second the test button does nothing.
AccountDiagnosticsSection::AccountDiagnosticsSection(std::function<bool()> accessibilityTrusted, Probe probe,
                                                     QWidget* parent)
    : QWidget(parent), m_accessibilityTrusted(std::move(accessibilityTrusted)), m_probe(std::move(probe))
{
    setObjectName(QStringLiteral("settings-diagnostics"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    stack->addWidget(new HubGroupLabel(QStringLiteral("About this install")));
    auto* about = new HubSettingsGroup;
    const QString version = appVersion();
    about->addRow(new HubSettingRow(QStringLiteral("Version"), std::nullopt, std::nullopt,
                                    label(version, 11, QFont::Normal, HubDesignTokens::ink(), HubFontDesign::monospaced,
                                          QStringLiteral("diagnostics-version"))));
    about->addRow(new HubDivider);

    auto* idRow = new QWidget;
    auto* idLayout = new QHBoxLayout(idRow);
    idLayout->setContentsMargins(0, 0, 0, 0);
    const QString installID = InstallID::value();
    QLabel* id = label(installID, 10, QFont::Normal, HubDesignTokens::ink(), HubFontDesign::monospaced,
                       QStringLiteral("diagnostics-install-id"));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    id->setMaximumWidth(200);
    // Cutting the middle keeps the start and end of the ID visible within 200 pixels. The copy
    // button reads the ID from its source again, so the shortened text is never what gets copied.
    id->setText(id->fontMetrics().elidedText(installID, Qt::ElideMiddle, 200));
    id->setToolTip(installID);
    idLayout->addWidget(id, 0, Qt::AlignVCenter);
    m_copyInstallID = new HubPillButton(QStringLiteral("Copy"));
    m_copyInstallID->setObjectName(QStringLiteral("diagnostics-copy-install-id"));
    m_copyInstallID->setAccessibleName(QStringLiteral("Copy install ID"));
    connect(m_copyInstallID, &QAbstractButton::clicked, this, &AccountDiagnosticsSection::copyInstallID);
    idLayout->addWidget(m_copyInstallID, 0, Qt::AlignVCenter);
    about->addRow(new HubSettingRow(QStringLiteral("Install ID"), QStringLiteral("For support"), std::nullopt, idRow));
    about->addRow(new HubDivider);

    m_copyReport = new HubPillButton(QStringLiteral("Copy"));
    m_copyReport->setObjectName(QStringLiteral("diagnostics-copy-report"));
    m_copyReport->setAccessibleName(QStringLiteral("Copy diagnostics report"));
    connect(m_copyReport, &QAbstractButton::clicked, this, &AccountDiagnosticsSection::copyDiagnostics);
    about->addRow(new HubSettingRow(QStringLiteral("Diagnostics report"), QStringLiteral("Version, install ID, permissions"),
                                    std::nullopt, m_copyReport));
    stack->addWidget(about);

    stack->addWidget(new HubGroupLabel(QStringLiteral("Connectivity probe")));
    auto* probeGroup = new HubSettingsGroup;
    auto* runRow = new QWidget;
    auto* runLayout = new QHBoxLayout(runRow);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->setSpacing(8);
    m_runTest = new HubPillButton(QStringLiteral("Run test"), HubPillKind::primary);
    m_runTest->setObjectName(QStringLiteral("diagnostics-run-test"));
    m_runTest->setAccessibleName(QStringLiteral("Run test"));
    connect(m_runTest, &QAbstractButton::clicked, this, &AccountDiagnosticsSection::runProbe);
    runLayout->addWidget(m_runTest, 0, Qt::AlignVCenter);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("diagnostics-probing"));
    m_progress->setAccessibleName(QStringLiteral("Probing"));
    // Minimum and maximum both zero make Qt show a busy indicator, since the probe reports no
    // progress in between.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    m_progress->hide();
    runLayout->addWidget(m_progress, 0, Qt::AlignVCenter);
    probeGroup->addRow(new HubSettingRow(QStringLiteral("Spell + rewrite test"), QStringLiteral("Checks local and cloud tiers"),
                                    std::nullopt, runRow));
    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("diagnostics-results"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(8);
    // Stays hidden until a probe has returned at least one row.
    m_results->hide();
    probeGroup->addRow(m_results);
    stack->addWidget(probeGroup);
    // Takes up spare height, so the groups stay together at the top.
    stack->addStretch(1);
}

QString AccountDiagnosticsSection::appVersion()
{
    // What bug and crash reports say, so that support can match them.
    return AppVersion::shortVersion() + QStringLiteral(" (") + AppVersion::buildNumber() + u')';
}

// Produces one "name: value" line per fact under a title line. Apart from the two arguments, the
// values are read at the time of the call, so a report reflects the settings in force when the
// button is pressed.
QString AccountDiagnosticsSection::report(bool accessibilityTrusted, const QList<PredictionTierProbe::TierStatus>& probed)
{
    const DictationEngine engine = DictationEngines::current();
    // Either variable name is enough, and only the presence of a key goes into the report, not the
    // key itself.
    const bool anthropicKey
        = DevEnvFile::resolve({QStringLiteral("MURNAVEL_ANTHROPIC_KEY"), QStringLiteral("ANTHROPIC_API_KEY")}).has_value();
    // Without a personal key the rewrite tier is the cloud's: a failed probe of it is reported.
    QString cloudAI = QStringLiteral("active");
    const auto rewrite = std::find_if(probed.cbegin(), probed.cend(),
                                      [](const PredictionTierProbe::TierStatus& s) { return s.id == u"rewrite"; });
    // Three things must hold before the line says failed: no personal key, a "rewrite" row among
    // the results, and that row not ok. With no test run yet the list is empty and the line stays
    // "active".
    if (!anthropicKey && rewrite != probed.cend() && !rewrite->ok)
        cloudAI = QStringLiteral("failed (") + rewrite->detail.simplified() + u')';
    return QStringList{
        QStringLiteral("Murnavel diagnostics"),
        QStringLiteral("version: ") + appVersion(),
        QStringLiteral("install: ") + InstallID::value(),
        QStringLiteral("accessibility: ") + truth(accessibilityTrusted),
        QStringLiteral("cloud_ai: ") + cloudAI,
        QStringLiteral("cloud_dictation: active"),
        QStringLiteral("dictation_engine: ") + toRaw(engine) + QStringLiteral(" (") + DictationEngines::currentSource() + u')',
        QStringLiteral("dev_byok_dictation: ") + truth(TranscriptionDispatch::usingPersonalKey(engine)),
        QStringLiteral("dev_byok_anthropic: ") + truth(anthropicKey),
    }.join(u'\n');
}

void AccountDiagnosticsSection::copyInstallID()
{
    writePlainText(InstallID::value());
    setInstallIDCopied(true);
    // Each press resets on its own timer, never cancelled: the first press's reset wins.
    platform::service<Clock>().singleShot(copiedFor, this, [this] { setInstallIDCopied(false); });
}

void AccountDiagnosticsSection::copyDiagnostics()
{
    // The permission is asked for at each press, as it can change while the page is open. The
    // probe rows are those of the last finished test.
    writePlainText(report(m_accessibilityTrusted && m_accessibilityTrusted(), m_probeResults));
}

void AccountDiagnosticsSection::setInstallIDCopied(bool copied)
{
    m_installIDCopied = copied;
    m_copyInstallID->setText(copied ? QStringLiteral("Copied!") : QStringLiteral("Copy"));
    // "Copied!" is wider than "Copy", so the layout has to ask the button for its size again.
    m_copyInstallID->updateGeometry();
}

void AccountDiagnosticsSection::runProbe()
{
    // One test at a time: a second start while one is running is dropped, not queued.
    if (m_probing || !m_probe)
        return;
    // Set before the probe starts, because a probe that answers at once would otherwise switch the
    // state off first and leave the button disabled.
    setProbing(true);
    // The probe finishes even when the page has gone; its rows are then not shown.
    m_probe([self = QPointer<AccountDiagnosticsSection>(this)](QList<PredictionTierProbe::TierStatus> rows) {
        if (!self)
            return;
        // Stored before showResults(), which draws from the member. The new rows replace the old
        // set as a whole.
        self->m_probeResults = std::move(rows);
        self->showResults();
        self->setProbing(false);
    });
}

// Keeps the flag, the button and the busy indicator in step; changing one of them elsewhere would
// let them disagree.
void AccountDiagnosticsSection::setProbing(bool probing)
{
    m_probing = probing;
    m_runTest->setEnabled(!probing);
    m_progress->setVisible(probing);
}

void AccountDiagnosticsSection::showResults()
{
    // takeAt() only detaches an entry from the layout. The row widget and the layout item are
    // separate objects, so both are deleted; deleting the row also deletes its labels.
    while (QLayoutItem* item = m_resultsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PredictionTierProbe::TierStatus& status : m_probeResults) {
        auto* row = new QWidget;
        // The tier's id makes each row findable by name, for example "diagnostics-result-rewrite".
        // The labels inside share the same names in every row.
        row->setObjectName(QStringLiteral("diagnostics-result-") + status.id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        QLabel* word = label(status.ok ? QStringLiteral("OK") : QStringLiteral("FAIL"), 10, QFont::DemiBold,
                             status.ok ? HubDesignTokens::mint() : HubDesignTokens::rose(), HubFontDesign::monospaced,
                             QStringLiteral("diagnostics-result-status"));
        // A fixed width for "OK" and "FAIL" makes the titles of all rows start at the same place.
        word->setFixedWidth(36);
        word->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(word, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = label(status.title + QStringLiteral(" \u2014 ") + QString::number(status.latencyMs) + QStringLiteral("ms"),
                              12, QFont::Medium, HubDesignTokens::ink(), HubFontDesign::standard,
                              QStringLiteral("diagnostics-result-title"));
        title->setWordWrap(true);
        texts->addWidget(title);
        // Failure details can be long, so this label limits itself to two lines, while the title
        // above may wrap freely.
        auto* detail = new TwoLineLabel(status.detail);
        detail->setObjectName(QStringLiteral("diagnostics-result-detail"));
        styleHubLabel(detail, 11, QFont::Normal, HubDesignTokens::ink3());
        texts->addWidget(detail);
        // The stretch gives the texts all width left over by the status word, and that width
        // decides where the detail is cut.
        layout->addLayout(texts, 1);
        m_resultsLayout->addWidget(row);
    }
    // An empty result hides the container, so rows removed above do not leave an empty area
    // behind.
    m_results->setVisible(!m_probeResults.isEmpty());
}
