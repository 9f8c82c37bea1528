#pragma once

#include "settings/rawenum.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>

class CloudClient;
class DefaultsStore;

// Reports first-run steps to the proxy, each at most once per installation once the proxy has
// accepted it. Fire and forget: callers never wait or learn the outcome. Main thread only.
class SignInFunnel : public QObject
{
    Q_OBJECT
public:
    enum class Step {
        dmgWarning,
        gateShown,
        googleStarted,
        googleCancelled,
        emailLinkSent,
        emailLinkOpened,
        signInFailed,
        signedInGoogle,
        signedInEmail,
        signedInApple,
        accessibilityGranted,
        dictationBlockedAccessibility,
        dictationStarted,
        micGranted,
        micDenied,
        dictationInserted,
        dictationFailed,
    };

    static constexpr QStringView sentKey = u"murnavel.funnel.sent";

    // Posts a step's raw name; true when the server accepted it.
    using Send = std::function<QCoro::Task<bool>(QString rawName)>;

    explicit SignInFunnel(DefaultsStore& defaults, Send send = &SignInFunnel::post, QObject* parent = nullptr);
    static SignInFunnel& shared();

    void record(Step step);

    // POST "/v1/funnel" {step, version} through the shared cloud client, 5 s time-out.
    static QCoro::Task<bool> post(QString rawName);
    [[nodiscard]] static Send postingWith(CloudClient& client);

private:
    DefaultsStore& m_defaults;
    Send m_send;
    QSet<Step> m_inFlight;
};

template <>
struct RawEnumCases<SignInFunnel::Step>
{
    using S = SignInFunnel::Step;
    static constexpr std::array cases{
        std::pair{S::dmgWarning, u"dmg_warning"},
        std::pair{S::gateShown, u"gate_shown"},
        std::pair{S::googleStarted, u"google_started"},
        std::pair{S::googleCancelled, u"google_cancelled"},
        std::pair{S::emailLinkSent, u"email_link_sent"},
        std::pair{S::emailLinkOpened, u"email_link_opened"},
        std::pair{S::signInFailed, u"sign_in_failed"},
        std::pair{S::signedInGoogle, u"signed_in_google"},
        std::pair{S::signedInEmail, u"signed_in_email"},
        std::pair{S::signedInApple, u"signed_in_apple"},
        std::pair{S::accessibilityGranted, u"accessibility_granted"},
        std::pair{S::dictationBlockedAccessibility, u"dictation_blocked_accessibility"},
        std::pair{S::dictationStarted, u"dictation_started"},
        std::pair{S::micGranted, u"mic_granted"},
        std::pair{S::micDenied, u"mic_denied"},
        std::pair{S::dictationInserted, u"dictation_inserted"},
        std::pair{S::dictationFailed, u"dictation_failed"},
    };
};
