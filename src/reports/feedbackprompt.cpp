#include "reports/feedbackprompt.h"

#include "platform/defaultsstore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The reference date of stored dates: 1 January 2001 UTC.
constexpr qint64 referenceDateUnixSeconds = 978307200;

} // namespace

QByteArray FeedbackPromptState::toJson() const
{
    QJsonObject o{{QStringLiteral("snoozeCount"), snoozeCount}, {QStringLiteral("done"), done}};
    if (snoozedUntil)
        o.insert(QStringLiteral("snoozedUntil"), snoozedUntil->toMSecsSinceEpoch() / 1000.0 - double(referenceDateUnixSeconds));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<FeedbackPromptState> FeedbackPromptState::fromJson(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue count = o.value(u"snoozeCount"), until = o.value(u"snoozedUntil"), done = o.value(u"done");
    if (!count.isDouble() || !done.isBool() || (!until.isUndefined() && !until.isNull() && !until.isDouble()))
        return std::nullopt;
    FeedbackPromptState state;
    state.snoozeCount = count.toInt();
    state.done = done.toBool();
    if (until.isDouble())
        state.snoozedUntil = QDateTime::fromMSecsSinceEpoch(
            qint64((until.toDouble() + double(referenceDateUnixSeconds)) * 1000), Qt::UTC);
    return state;
}

FeedbackPromptState FeedbackPromptState::load(const DefaultsStore& defaults)
{
    const auto data = defaults.dataReading(defaultsKey.toString());
    if (!data)
        return {};
    return fromJson(*data).value_or(FeedbackPromptState{});
}

void FeedbackPromptState::store(DefaultsStore& defaults) const
{
    defaults.setValue(defaultsKey.toString(), toJson());
}

bool FeedbackPromptState::allowsPrompt(bool signedIn, qint64 activeDays, const QDateTime& now) const
{
    return signedIn && !done && activeDays >= minimumActiveDays && snoozeCount <= maxSnoozes
           && (!snoozedUntil || now >= *snoozedUntil);
}

void FeedbackPromptState::apply(const FeedbackDismissal& dismissal, const QDateTime& now)
{
    using Kind = FeedbackDismissal::Kind;
    switch (dismissal.kind) {
    case Kind::sent:
        // Only an answer that was delivered or kept ends the prompt.
        if (dismissal.outcome == UploadOutcome::sent || outcomeIsKept(dismissal.outcome))
            done = true;
        break;
    case Kind::never:
        done = true;
        break;
    case Kind::notNow:
    case Kind::closed:
        ++snoozeCount;
        snoozedUntil = now.addSecs(snoozeSeconds);
        break;
    case Kind::cancelled:
        break;
    }
}
