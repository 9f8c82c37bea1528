// End to end as a new user meets sign-in: the real `murnavel` with a Firebase key and no stored
// credential on a private desktop (Xvfb, session bus, accessibility bus), Firebase and the
// proxy played on the loopback interface. The gate is the only window; an address typed and
// "Email me a sign-in link" reach Firebase lower-cased; a later launch with the e-mailed link
// signs in, and the gate gives way to the keyboard without the application quitting.

#include "support/loopbackserver.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "keyboardprocesstest.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace atspinodes;

namespace {

// Plays the account service and the proxy on two loopback servers, and drives the program only by
// accessible node names and synthetic X11 input. The fixture installs the replies and hands the
// program both servers' URLs; nodes() then tells the test where to click, and firebaseBody() reads
// back what the program sent. The test's stages must run in order, because each needs the state
// that the one before left in the same running process.
const QByteArray tokens
    = R"({"idToken":"id-1","refreshToken":"rt-1","localId":"uid-1","expiresIn":"3600","email":"ada@example.com"})";

class SignInEndToEnd : public KeyboardProcessTest
{
protected:
    void SetUp() override
    {
        KeyboardProcessTest::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function, so it is
        // checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_proxy.answerAll(200, "{}");
        // Calls are matched by the end of their path, whatever stands before it. Any other call
        // gets a 400, so an unplanned request is not taken for a success.
        m_firebase.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (request.path().endsWith(u"sendOobCode"))
                return HttpResponse{200, "{}"};
            if (request.path().endsWith(u"signInWithEmailLink"))
                return HttpResponse{200, tokens};
            return HttpResponse{400, R"({"error":{"message":"UNEXPECTED"}})"};
        });
    }

    [[nodiscard]] QProcessEnvironment accountEnvironment() const
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("MURNAVEL_FIREBASE_API_KEY"), QStringLiteral("test-key"));
        extra.insert(QStringLiteral("MURNAVEL_IDENTITY_TOOLKIT_URL"), m_firebase.baseURL().toString());
        // Both account URLs lead to one server, so a request to either is answered by the same
        // handler and found by firebaseBody().
        extra.insert(QStringLiteral("MURNAVEL_SECURE_TOKEN_URL"), m_firebase.baseURL().toString());
        extra.insert(QStringLiteral("MURNAVEL_AUTH_LINK_HOST"), QStringLiteral("murnavel.example"));
        extra.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        extra.insert(QStringLiteral("MURNAVEL_GOOGLE_CLIENT_ID"), QString());
        return extra;
    }

    // Nodes with the same name collapse into one entry, the last visited. Rectangles are as of
    // this call, so take a new snapshot after the window changes.
    [[nodiscard]] QHash<QString, QRect> nodes()
    {
        QHash<QString, QRect> named;
        for (const Node& node : accessibleNodes(qint32(m_keyboard.processId())))
            named.insert(node.name, node.extents);
        return named;
    }

    // Types `text` with XTest into whatever has the keyboard focus.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            // For Latin-1 characters the keysym equals the character code, so 'A' (65) needs no
            // table.
            const KeySym sym = c == u'@' ? XK_at : c == u'.' ? XK_period : KeySym(c.unicode());
            const KeyCode code = XKeysymToKeycode(m_display, sym);
            ASSERT_NE(code, 0) << "no key for " << c.toLatin1();
            // Shift is needed when the key's unshifted symbol is another one: the key for 'A'
            // gives 'a' by itself, so Shift is held around it and released before the next
            // character.
            const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
            const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
            XTestFakeKeyEvent(m_display, code, True, CurrentTime);
            XTestFakeKeyEvent(m_display, code, False, CurrentTime);
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
            XFlush(m_display);
        }
    }

    // Gives the first matching request's body. An empty optional means that none has come yet,
    // which lets waitUntil() poll it.
    [[nodiscard]] std::optional<QJsonObject> firebaseBody(QStringView method) const
    {
        for (const HttpRequest& request : m_firebase.requests())
            if (request.path().endsWith(method))
                return QJsonDocument::fromJson(request.body).object();
        return std::nullopt;
    }

    LoopbackServer m_firebase;
    LoopbackServer m_proxy;
};

TEST_F(SignInEndToEnd, ALinkSentFromTheGateSignsInOnTheNextLaunch)
{
    startKeyboard(accountEnvironment());
    // A fatal failure inside startKeyboard() does not end the test; without this return the waits
    // below would run to their timeouts.
    if (HasFatalFailure())
        return;
    QHash<QString, QRect> shown;
    // No keyring runs on this desktop: the launch waits for it a while before the gate.
    ASSERT_TRUE(testprocess::waitUntil([&] {
        shown = nodes();
        // Both names must be in one snapshot, since the click below takes the field's rectangle
        // from it; a missing name would yield an empty rectangle.
        return shown.contains(QStringLiteral("Sign in to Murnavel")) && shown.contains(QStringLiteral("Email"));
    }, 40s)) << "no sign-in gate; murnavel said:\n" << keyboardOutput().toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("space"))) << "the keyboard showed before sign-in";
    EXPECT_FALSE(shown.contains(QStringLiteral("Continue with Google"))) << "no Google client in this build";

    // The click gives the field the keyboard focus, which type() relies on.
    click(shown.value(QStringLiteral("Email")).center());
    type(QStringLiteral("Ada@Example.com"));
    ASSERT_TRUE(testprocess::waitUntil([&] {
        shown = nodes();
        return shown.contains(QStringLiteral("Email me a sign-in link"));
    }));
    click(shown.value(QStringLiteral("Email me a sign-in link")).center());
    ASSERT_TRUE(testprocess::waitUntil([&] { return firebaseBody(u"sendOobCode").has_value(); }))
        << "no link was asked for; murnavel said:\n" << keyboardOutput().toStdString();
    EXPECT_EQ(firebaseBody(u"sendOobCode")->value(QStringLiteral("email")).toString(), u"ada@example.com");
    ASSERT_TRUE(testprocess::waitUntil([&] { return nodes().contains(QStringLiteral("Check your email")); }))
        << "the link-sent panel did not show";

    QProcess again;
    QProcessEnvironment environment = m_keyboard.processEnvironment();
    // The same environment puts the second launch in the same session as the first, so it can find
    // it and hand the link over.
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("murnavel://auth?mode=signIn&oobCode=CODE-1")});
    ASSERT_TRUE(again.waitForStarted(10'000));
    ASSERT_TRUE(testprocess::waitUntil([&] { return again.state() == QProcess::NotRunning; }));
    EXPECT_EQ(again.exitCode(), 0);

    ASSERT_TRUE(testprocess::waitUntil([&] { return firebaseBody(u"signInWithEmailLink").has_value(); }))
        << "the link did not reach sign-in; murnavel said:\n" << keyboardOutput().toStdString();
    // Unlike the address, the code must keep its capitals.
    EXPECT_EQ(firebaseBody(u"signInWithEmailLink")->value(QStringLiteral("oobCode")).toString(), u"CODE-1");
    ASSERT_TRUE(testprocess::waitUntil([&] {
        shown = nodes();
        return shown.contains(QStringLiteral("space")) && !shown.contains(QStringLiteral("Sign in to Murnavel"));
    }, 30s)) << "the keyboard did not take the gate's place; murnavel said:\n" << keyboardOutput().toStdString();
    // Qt by default quits when the last window closes, and the gate was the only one.
    EXPECT_EQ(m_keyboard.state(), QProcess::Running) << "closing the gate after sign-in quit the application";
}

} // namespace
