/*
 * Follows dictated text through the polish service and checks what is sent, which answers are
 * accepted and what is written to the log. With useKey the request goes to the fake Anthropic
 * server; otherwise it goes to the fake proxy. An answer that fails, is cut off, or differs too
 * much from the input must come back as an empty optional, and the log lines show which check
 * refused it. The later tests call the static helpers for length, shared words, prompt text and
 * body preview directly, and also cover the mapping from application ids to a context.
 */
#include "aitest.h"

#include "ai/dictationpolishservice.h"
#include "platform/log.h"

namespace {

class PolishTest : public AIRouteTest
{
protected:
    // Failures are expected as an empty optional, not as an error, so the helper reports an error
    // as a test failure. It also flattens the nested optional: nullopt means that there is no
    // polished text to use.
    std::optional<QString> polish(const QString& text, QStringList vocabulary = {},
                                  PolishIntensity intensity = PolishIntensity::light, double timeout = 1.75)
    {
        auto outcome = settle(service.polish(text, timeout, vocabulary, VibeTone::casual, intensity));
        EXPECT_FALSE(outcome.error);
        return outcome.value.value_or(std::nullopt);
    }
    // The prefix test takes in both "dictation-path" and "dictation-path-body", and the category
    // is put before the message so that tests can tell them apart.
    static QStringList logged()
    {
        QStringList out;
        for (const LogEntry& e : LogStore::shared().recent())
            if (e.category.startsWith(u"dictation-path"))
                out << e.category + QStringLiteral(": ") + e.message;
        return out;
    }
    DictationPolishService service;
    // 41 characters long, a number the length check reports below; "cafe" also serves as the word
    // to look for in the log.
    const QString raw = QStringLiteral("so um we should meet at the cafe tomorrow");
};

TEST_F(PolishTest, OwnKeyRequestUsesTheFixedModelAndThePolishPrompt)
{
    useKey();
    // This variable picks the model for rewrites; the body compared below must still carry the
    // polish model.
    testplatform::environment().set(QStringLiteral("MURNAVEL_ANTHROPIC_MODEL"), QStringLiteral("ignored"));
    anthropic.answerAll(200, messages(R"([{"type":"text","text":"So we should meet at the cafe tomorrow."}])"));
    // The spaces and line feed around the text must be gone from the request, which is compared
    // with the bare text.
    EXPECT_EQ(polish(QStringLiteral("  ") + raw + QStringLiteral("\n"), {QStringLiteral("Cafe")}),
              QStringLiteral("So we should meet at the cafe tomorrow."));
    ASSERT_EQ(anthropic.count(), 1);
    const HttpRequest& r = anthropic.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(r.value("x-api-key"), QByteArray("sk-test-key"));
    EXPECT_EQ(r.value("anthropic-version"), QByteArray("2023-06-01"));
    EXPECT_TRUE(r.values("x-murnavel-install").isEmpty());
    EXPECT_TRUE(r.values("authorization").isEmpty());
    // The body is compared as bytes: keys in alphabetical order and no spaces. The system prompt
    // comes from the function under test, so this covers how it is placed in the request, not its
    // wording.
    const QByteArray expected = R"({"max_tokens":2048,"messages":[{"content":)" + jsonString(raw)
        + R"(,"role":"user"}],"model":"claude-haiku-4-5","system":)"
        + jsonString(DictationPolishService::systemPrompt({QStringLiteral("Cafe")}, VibeTone::casual,
                                                          PolishIntensity::light))
        + R"(,"temperature":0})";
    EXPECT_EQ(r.body, expected);
}

TEST_F(PolishTest, ProxyPayloadKeepsTheVocabularyUntouched)
{
    proxy.answerAll(200, R"({"output":"So we should meet at the cafe tomorrow."})");
    // Padding, a repeated word and an empty entry go to the proxy as given; vocabularySection, by
    // contrast, trims and removes duplicates when it builds a prompt.
    const QStringList vocabulary{QStringLiteral(" Cafe "), QStringLiteral("cafe"), QString()};
    // Intensity none still sends a request; it does not skip the polish.
    EXPECT_TRUE(polish(raw, vocabulary, PolishIntensity::none));
    ASSERT_EQ(proxy.count(), 1);
    const HttpRequest& r = proxy.requests().first();
    EXPECT_EQ(r.requestLine, "POST /v1/polish HTTP/1.1");
    EXPECT_TRUE(r.values("x-api-key").isEmpty());
    EXPECT_EQ(r.body, R"({"intensity":"none","text":)" + jsonString(raw)
                          + R"(,"vibe":"casual","vocabulary":[" Cafe ","cafe",""]})");
}

TEST_F(PolishTest, AnswersThatGiveNoResult)
{
    // The log store is shared by the whole process, so lines from earlier tests would otherwise be
    // counted here.
    LogStore::shared().clear();
    // Blank text ends before a request is made or a line is logged.
    EXPECT_EQ(polish(QStringLiteral(" \n ")), std::nullopt);
    EXPECT_EQ(proxy.count(), 0);
    EXPECT_TRUE(logged().isEmpty());

    // These cover a missing output, an output of spaces and JSON that is not an object, each sent
    // with status 200.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"output":"   "})"), QByteArray("[1]")}) {
        SCOPED_TRACE(body.toStdString());
        proxy.answerAll(200, body);
        EXPECT_EQ(polish(raw), std::nullopt);
    }
    // The error body repeats the dictated words, as a server might. The log may keep the status
    // but must show the body as private, and the loop below checks that "cafe" appears in none of
    // the lines collected.
    proxy.answerAll(500, "the user's words: " + raw.toUtf8());
    EXPECT_EQ(polish(raw), std::nullopt);
    const QStringList lines = logged();
    EXPECT_TRUE(lines.contains(QString::fromUtf16(u"dictation-path-body: polish proxy: HTTP 500 — <private>")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("dictation-path: polish rejected: no response (network, timeout, or decode failure)")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u"cafe")) << line.toStdString();

    // This answer has 18 characters against 41 and would fail the length check as well, so the log
    // line is what proves that the stop reason was noticed.
    useKey();
    anthropic.answerAll(200, R"({"content":[{"type":"text","text":"So we should meet."}],"stop_reason":"max_tokens"})");
    EXPECT_EQ(polish(raw), std::nullopt);
    EXPECT_TRUE(logged().contains(QStringLiteral("dictation-path: polish BYOK: truncated (hit max_tokens)")));
}

TEST_F(PolishTest, OwnKeyTextBlocksJoinWithNothingBetween)
{
    useKey();
    // Blocks of another type and text blocks without text add nothing. The space between the
    // halves comes from the last block itself; the rewrite engine joins its blocks with a line
    // feed instead.
    anthropic.answerAll(200, messages(R"([{"type":"text","text":"So we should meet"},{"type":"tool_use"},{"type":"text"},{"type":"text","text":" at the cafe tomorrow."}])"));
    EXPECT_EQ(polish(raw), QStringLiteral("So we should meet at the cafe tomorrow."));
}

TEST_F(PolishTest, ChecksRejectAnswersThatAreNotACleanedInput)
{
    LogStore::shared().clear();
    // At 45 characters against 31 the answer is about 1.45 times as long, which the length check
    // allows, so the refusal has to come from the missing words.
    proxy.answerAll(200, R"({"output":"Sorry, I cannot do that for you at this time."})");
    EXPECT_EQ(polish(QStringLiteral("delete all the files now please")), std::nullopt);
    EXPECT_TRUE(logged().join(u'\n').contains(QString::fromUtf16(u"polish rejected: vocabulary mismatch (31 → 45 chars)"))) << logged().join(u'\n').toStdString();
    // "ok" shares no word with the input either, yet length is the reason logged, because that
    // check comes first.
    proxy.answerAll(200, R"({"output":"ok"})");
    EXPECT_EQ(polish(raw), std::nullopt);
    EXPECT_TRUE(logged().join(u'\n').contains(
        QString::fromUtf16(u"polish rejected: implausible length (41 → 2 chars, outside 0.5x–2.0x)")));
}

TEST_F(PolishTest, OwnKeyCallEndsAtTheTimeOutEvenWhileTheAnswerTrickles)
{
    useKey();
    // The JSON stops in the middle of a key, so bytes have arrived but no answer can be read from
    // them.
    anthropic.trickleAll(R"({"content":[{"type":"te)");
    auto outcome = start(service.polish(raw, 1.75, {}, VibeTone::casual, PolishIntensity::light));
    // The clock may move only after the server holds the request; otherwise the time-out could
    // pass before the call is under way.
    ASSERT_TRUE(spinUntil([&] { return anthropic.heldCount() == 1; }));
    testplatform::clock().advance(std::chrono::milliseconds(1749));
    // Gives a callback that is already due the chance to run, so that "not done" at 1749 ms means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    testplatform::clock().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(*outcome->value, std::nullopt);
    // Giving up must also close the connection, not just leave the answer unread.
    EXPECT_TRUE(spinUntil([&] { return anthropic.droppedCount() == 1; }));
}

TEST(PolishChecksTest, PlausibleLengthBounds)
{
    const QString raw = QStringLiteral("abcdefghij");
    // Both bounds are inclusive: for ten characters, 5 (half) and 20 (double) pass, while 4 and 21
    // do not.
    for (const auto& [length, expected] : QList<std::pair<int, bool>>{{5, true}, {20, true}, {4, false}, {21, false}}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(DictationPolishService::isPlausible(QString(length, u'x'), raw), expected);
    }
    // Characters, not UTF-16 units: ten emoji are ten characters.
    EXPECT_TRUE(DictationPolishService::isPlausible(QString::fromUtf16(u"👍👍👍👍👍"), raw));
    EXPECT_FALSE(DictationPolishService::isPlausible(QStringLiteral("  "), raw));
    // An empty input leaves no length to compare with, so the answer is refused.
    EXPECT_FALSE(DictationPolishService::isPlausible(QStringLiteral("x"), QString()));
}

TEST(PolishChecksTest, SharedVocabulary)
{
    const QString five = QStringLiteral("alpha beta gamma delta epsilon");
    const QString missingTwo = QStringLiteral("Alpha, beta gamma!");
    // Case and punctuation are ignored, so three of the five input words are found. That share,
    // 0.6, is too small for light and enough for medium; four of five, 0.8, passes light below.
    EXPECT_FALSE(DictationPolishService::sharesVocabulary(missingTwo, five, PolishIntensity::light));
    EXPECT_TRUE(DictationPolishService::sharesVocabulary(missingTwo, five, PolishIntensity::medium));
    EXPECT_TRUE(DictationPolishService::sharesVocabulary(QStringLiteral("Alpha beta gamma delta"), five,
                                                         PolishIntensity::light));
    const QString six = QStringLiteral("one two three four five six");
    // Added words count too: six of the ten answer words come from the input, and light still
    // accepts that.
    EXPECT_TRUE(DictationPolishService::sharesVocabulary(
        QStringLiteral("one two three four five six x y z w"), six, PolishIntensity::light));
    // Five of six input words survive, a larger share than the four of five accepted above, but
    // just five of the ten answer words are from the input, and light refuses.
    EXPECT_FALSE(DictationPolishService::sharesVocabulary(
        QStringLiteral("one two three four five x y z w v"), six, PolishIntensity::light));
    // Medium is looser on both sides: four of six input words kept, and four of ten answer words
    // known.
    EXPECT_TRUE(DictationPolishService::sharesVocabulary(
        QStringLiteral("one two three four x y z w v u"), six, PolishIntensity::medium));
    // An answer without a single word is refused even at medium.
    EXPECT_FALSE(DictationPolishService::sharesVocabulary(QStringLiteral("?!"), six, PolishIntensity::medium));
    // Words come out in lower case, split at the dash and the comma. A combining accent stays with
    // its letter, and letters and digits may share a word.
    EXPECT_EQ(DictationPolishService::words(QString::fromUtf16(u"Café—naïve, cafe\u0301 x2")),
              (QStringList{QStringLiteral("café"), QString::fromUtf16(u"naïve"), QString::fromUtf16(u"cafe\u0301"),
                           QStringLiteral("x2")}));
}

TEST(PolishPromptTest, VocabularySection)
{
    // Ten more than the section takes: it stops after forty entries, term0 to term39.
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("term%1").arg(i);
    const QString section = DictationPolishService::vocabularySection(fifty);
    EXPECT_TRUE(section.contains(u"term39"));
    EXPECT_FALSE(section.contains(u"term40"));
    EXPECT_TRUE(section.startsWith(QStringLiteral("\n\nThe speaker's saved dictation vocabulary (names, product "
                                                  "terms, jargon they use) includes: term0, term1, ")));
    EXPECT_TRUE(section.endsWith(QStringLiteral("and never change a word that is already correct.")));
    // Entries are trimmed and compared without regard to case, beyond ASCII too; the first
    // spelling is the one kept.
    EXPECT_TRUE(DictationPolishService::vocabularySection({QStringLiteral(" Kubernetes "), QStringLiteral("kubernetes"),
                                                           QStringLiteral("Ümlaut"), QStringLiteral("ümlaut")})
                    .contains(QString::fromUtf16(u"includes: Kubernetes, Ümlaut. If")));
    // With nothing usable the section is empty, heading included, so the prompt does not announce
    // a list that is not there.
    EXPECT_EQ(DictationPolishService::vocabularySection({QStringLiteral("  "), QString()}), QString());

    const QString base = DictationPolishService::basePrompt();
    // Light adds no paragraph of its own, so the tone follows the base text directly after three
    // line feeds.
    EXPECT_EQ(DictationPolishService::systemPrompt({QStringLiteral(" ")}, VibeTone::formal, PolishIntensity::light),
              base + QStringLiteral("\n\n\n") + promptInstruction(VibeTone::formal));
    // None and light share one prompt; the proxy, however, is told which of them was chosen.
    EXPECT_EQ(DictationPolishService::systemPrompt({}, VibeTone::playful, PolishIntensity::none),
              DictationPolishService::systemPrompt({}, VibeTone::playful, PolishIntensity::light));
    // The rephrasing paragraph stands between the base text and the tone, with the same three line
    // feeds on both sides.
    const QString medium = DictationPolishService::systemPrompt({}, VibeTone::casual, PolishIntensity::medium);
    EXPECT_TRUE(medium.startsWith(base + QStringLiteral("\n\n\nFor this pass, you may also lightly rephrase")));
    EXPECT_TRUE(medium.endsWith(QStringLiteral("every instruction exactly.\n\n\n") + promptInstruction(VibeTone::casual)));
}

// Desktop file IDs (GTK application ids, flatpak ids) and WM_CLASS names, as the workspace
// reports them, beside the macOS identifiers.
TEST(VibeContextTest, LinuxApplicationIdsFindTheirContext)
{
    // The ".desktop" ending is optional for most ids here, but in "org.telegram.desktop" it
    // belongs to the id itself, so removing it blindly must not lose the match. The macOS Slack id
    // matches with ".helper" after it, while "signalx" shows that a Linux name followed by more
    // letters does not.
    const struct { const char* id; VibeContext context; } cases[] = {
        {"Thunderbird", VibeContext::email},        {"org.mozilla.Thunderbird.desktop", VibeContext::email},
        {"net.thunderbird.Thunderbird", VibeContext::email},
        {"org.gnome.Evolution", VibeContext::email}, {"Evolution", VibeContext::email},
        {"org.gnome.Geary", VibeContext::email},    {"geary", VibeContext::email},
        {"Slack", VibeContext::work},               {"com.slack.Slack", VibeContext::work},
        {"discord.desktop", VibeContext::personal}, {"com.discordapp.Discord", VibeContext::personal},
        {"Signal", VibeContext::personal},          {"signal-desktop.desktop", VibeContext::personal},
        {"org.signal.Signal", VibeContext::personal},
        {"Element", VibeContext::personal},         {"im.riot.Riot", VibeContext::personal},
        {"TelegramDesktop", VibeContext::personal}, {"org.telegram.desktop", VibeContext::personal},
        {"libreoffice-writer", VibeContext::other},
        {"com.tinyspeck.slackmacgap.helper", VibeContext::work},   // the macOS identifiers still count
        {"com.apple.mail", VibeContext::email},
        {"gedit", VibeContext::other},
        {"signalx", VibeContext::other},            // Linux names match whole
        {"Firefox", VibeContext::other},            // a web mail's window title is not looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vibeContext(QString::fromLatin1(c.id)), c.context);
    }
}

TEST(PolishPromptTest, BodyPreview)
{
    // The body is valid UTF-8 as a whole, but its first 200 bytes end in half a character: 199
    // letters and one byte of the é. The preview then gives the size instead of broken text.
    QByteArray body(199, 'a');
    body += "\xC3\xA9";   // é split by the 200-byte cut
    body += QByteArray(299, 'b');
    ASSERT_EQ(body.size(), 500);
    EXPECT_EQ(DictationPolishService::bodyPreview(body), QStringLiteral("<500 bytes, non-UTF8>"));
    EXPECT_EQ(DictationPolishService::bodyPreview("{\"error\":\"x\"}"), QStringLiteral("{\"error\":\"x\"}"));
}

} // namespace
