#pragma once

#include "settings/rewritekind.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The two rewrite calls the probe makes, as the AI rewrite subsystem offers them. Until that
// subsystem provides an implementation the probe gets none and reports the tier as not set up.
class RewriteTierCalls
{
public:
    struct Outcome
    {
        std::optional<QString> text; // the rewritten text on success
        QString errorDescription;    // the user-facing description on failure
    };
    virtual ~RewriteTierCalls() = default;
    virtual void rewriteWithAnthropic(const QString& text, RewriteKind kind, const QString& apiKey,
                                      std::function<void(Outcome)> done) = 0;
    virtual void rewriteWithProxy(const QString& text, RewriteKind kind, std::function<void(Outcome)> done) = 0;
};

// A diagnostics check: exercises the spell-checker completions, the AI rewrite and the word
// model once each with fixed inputs, and reports what came back and how long it took.
namespace PredictionTierProbe {

struct TierStatus
{
    QString id; // "spell", "rewrite", "fallback"
    QString title;
    bool ok = false;
    qint64 latencyMs = 0;
    QString detail;
    friend bool operator==(const TierStatus&, const TierStatus&) = default;
};

inline constexpr QStringView spellPrefix = u"sch";
inline constexpr QStringView contextText = u"I would like to schedule a meeting for ";
inline constexpr QStringView rewriteInput = u"Hello world.";
inline constexpr QStringView notConfiguredDetail = u"Rewrite engine not configured";

// `done` gets the rows in the order spell, rewrite, fallback, on the main thread, after every
// probe finished. `rewriter` may be null.
void probeAll(RewriteTierCalls* rewriter, std::function<void(QList<TierStatus>)> done);

} // namespace PredictionTierProbe
