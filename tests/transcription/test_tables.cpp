// The pure rules: engine choice, failure texts and kinds, Whisper prompts, key-term cleaning
// and language codes.

#include "support/asynctest.h"
#include "support/testplatform.h"

#include "account/cloudclienterror.h"
#include "settings/devenvfile.h"
#include "transcription/dictationengine.h"
#include "transcription/dictationfailure.h"
#include "transcription/elevenlabsspeechtranscriber.h"
#include "transcription/languagecodes.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/whisperprompt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks table-like rules by feeding fixed inputs to the dictation, prompt and language helpers
// and comparing the exact results. The first test drives process-wide state (defaults, environment
// and the developer file), so it must reset that state before each row. The remaining tests pass
// their inputs as arguments and set up no shared state. User-visible strings are compared
// character for character, typographic quotes and dashes included, so a wording change must be
// made here too.
TEST(DictationEngineChoice, ResolvesDefaultsThenEnvironmentThenFileThenBuiltIn)
{
    struct Case
    {
        const char* defaults;   // nullptr: unset
        const char* environment;
        // A row with a file puts the file's path into the expected source even when the engine
        // came from elsewhere: with "OTHER=1" the engine is still deepinfra from the environment,
        // but the label reads "env file".
        const char* file;       // developer file line, nullptr: no file
        DictationEngine engine;
        QString source;         // "%F" stands for the file's path
    };
    const QString filePath = testplatform::homePath() + QStringLiteral("/dev.env");
    // A value that names no engine is skipped rather than treated as an error, so "whisper" in the
    // defaults lets the environment's "deepinfra" win. Letter case is ignored ("GROQ",
    // "ElevenLabs"), but spaces are not: " groq" and "eleven labs" both fall through to the
    // built-in assemblyAI. An empty environment value also falls through, here to the file.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, DictationEngine::assemblyAI, QStringLiteral("built-in default")},
        {"GROQ", nullptr, nullptr, DictationEngine::groq, QStringLiteral("UserDefaults")},
        {"assemblyai", nullptr, nullptr, DictationEngine::assemblyAI, QStringLiteral("UserDefaults")},
        {"whisper", "deepinfra", nullptr, DictationEngine::deepinfra, QStringLiteral("environment")},
        {"whisper", "deepinfra", "OTHER=1", DictationEngine::deepinfra, QStringLiteral("env file (%F)")},
        {nullptr, "", "MURNAVEL_DICTATION_ENGINE=groq", DictationEngine::groq, QStringLiteral("env file (%F)")},
        {nullptr, "ElevenLabs", nullptr, DictationEngine::elevenLabs, QStringLiteral("environment")},
        {nullptr, "eleven labs", nullptr, DictationEngine::assemblyAI, QStringLiteral("built-in default")},
        {nullptr, " groq", nullptr, DictationEngine::assemblyAI, QStringLiteral("built-in default")},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so unset values print as "-".
        // That also keeps them apart from an empty string in the trace.
        SCOPED_TRACE(std::string(c.defaults ? c.defaults : "-") + " / " + (c.environment ? c.environment : "-") +
                     " / " + (c.file ? c.file : "-"));
        // Without this reset a row would inherit its predecessor's values. The "ElevenLabs" row
        // follows one that loaded a file, yet must report "environment" as its source.
        testplatform::defaults().clear();
        testplatform::environment().unset(QStringLiteral("MURNAVEL_DICTATION_ENGINE"));
        testplatform::environment().unset(QStringLiteral("MURNAVEL_ENV_FILE"));
        DevEnvFile::resetForTesting();
        if (c.defaults)
            testplatform::defaults().setValue(QStringLiteral("murnavel.dictation.engine"), QString::fromUtf8(c.defaults));
        if (c.environment)
            testplatform::environment().set(QStringLiteral("MURNAVEL_DICTATION_ENGINE"), QString::fromUtf8(c.environment));
        // Order matters: the file is written and its path published before the lookup that makes
        // DevEnvFile read it. That lookup asks for OTHER, so loading the file does not depend on
        // the engine key being requested.
        if (c.file) {
            testplatform::writeFile(filePath, QByteArray(c.file) + "\n");
            testplatform::environment().set(QStringLiteral("MURNAVEL_ENV_FILE"), filePath);
            (void)DevEnvFile::resolve({QStringLiteral("OTHER")});   // the file is read
        }
        EXPECT_EQ(DictationEngines::current(), c.engine);
        // The row is const and replace() edits in place, so the placeholder is filled in on a
        // copy.
        EXPECT_EQ(DictationEngines::currentSource(), QString(c.source).replace(QStringLiteral("%F"), filePath));
    }
}

TEST(DictationFailureTexts, EveryKindHasItsTitleAndDetail)
{
    using K = DictationFailureKind;
    // The leading space is part of the expected text, because the sentence is appended directly to
    // a detail that already ends in a full stop.
    const QString saved = QStringLiteral(" Your recording is saved in History — retry it from there.");
    struct Case
    {
        K kind;
        QString title;
        QString detail;
        // False for noSpeech, insertionBlocked and passwordField, whose detail must stay unchanged
        // even when the audio was saved.
        bool savedSentence;
    };
    const Case cases[] = {
        {K::offline, u"No connection"_s, u"Dictation needs an internet connection to transcribe."_s, true},
        {K::serviceUnavailable, u"Transcription unavailable"_s, u"The transcription service couldn’t be reached just now."_s, true},
        {K::rateLimited, u"Too many requests"_s, u"Transcription is rate limited right now."_s, true},
        {K::authRequired, u"Sign in to dictate"_s, u"Your Murnavel sign-in has expired. Sign in again to keep dictating."_s, true},
        {K::budgetExhausted, u"Over capacity"_s, u"Murnavel is temporarily over capacity. Try again later."_s, true},
        {K::meteringUnavailable, u"Dictation unavailable"_s, u"Dictation is temporarily unavailable. Try again later."_s, true},
        {K::auth, u"Transcription rejected"_s, u"Transcription was rejected by the server. Try again in a moment."_s, true},
        {K::quota, u"Out of credits"_s, u"Murnavel transcription is temporarily out of capacity."_s, true},
        {K::noSpeech, u"No speech heard"_s, u"No speech was detected in that recording — nothing was inserted."_s, false},
        {K::rejectedAudio, u"Recording rejected"_s, u"That recording couldn’t be processed."_s, true},
        {K::insertionBlocked, u"Couldn’t insert text"_s,
         u"Murnavel transcribed your speech but can’t type into that app — grant Accessibility access, or copy the text below."_s, false},
        {K::passwordField, u"For privacy, dictation does not work in password fields."_s,
         u"For privacy, dictation does not work in password fields."_s, false},
        {K::unknown, u"Transcription failed"_s, u"Dictation couldn’t be transcribed."_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toRaw(c.kind).toStdString());
        // The second argument says the audio was saved and the third that a personal key is in
        // use. With both false, ElevenLabs gives Murnavel's own wording; the engine-specific
        // wording is covered by the next test.
        const DictationFailure plain(c.kind, false, false, DictationEngine::elevenLabs);
        EXPECT_EQ(plain.title, c.title);
        EXPECT_EQ(plain.detail, c.detail);
        const DictationFailure kept(c.kind, true, false, DictationEngine::elevenLabs);
        EXPECT_TRUE(kept.audioSaved);
        EXPECT_EQ(kept.detail, c.savedSentence ? c.detail + saved : c.detail);
    }
}

TEST(DictationFailureTexts, PersonalKeyTextsNameTheEngineProvider)
{
    using K = DictationFailureKind;
    const QString saved = QStringLiteral(" Your recording is saved in History — retry it from there.");
    // The personal-key text replaces the general quota detail, and the saved sentence is still
    // appended after it.
    EXPECT_EQ(DictationFailure(K::quota, true, true, DictationEngine::elevenLabs).detail,
              u"Your ElevenLabs account is out of credits."_s + saved);
    EXPECT_EQ(DictationFailure(K::auth, false, true, DictationEngine::assemblyAI).detail,
              u"Your AssemblyAI API key was rejected. Check the key, then try again."_s);
    EXPECT_EQ(DictationFailure(K::quota, false, true, DictationEngine::deepinfra).detail,
              u"Your DeepInfra account is out of credits."_s);
    // Groq and DeepInfra have no proxy: without a key the user must add one.
    const DictationFailure noKey(K::auth, false, false, DictationEngine::groq);
    EXPECT_EQ(noKey.title, u"Transcription rejected"_s);
    EXPECT_EQ(noKey.detail, u"No Groq API key is set. Add one, then try again."_s);

    // Equality follows what the failure says. The personal key changes the auth detail, so these
    // two differ, while the offline text ignores it and the next pair must compare equal despite
    // the different flag.
    EXPECT_NE(DictationFailure(K::auth, false, true, DictationEngine::elevenLabs),
              DictationFailure(K::auth, false, false, DictationEngine::elevenLabs));
    EXPECT_EQ(DictationFailure(K::offline, false, true, DictationEngine::elevenLabs),
              DictationFailure(K::offline, false, false, DictationEngine::elevenLabs));
}

// Status and body decide together. An empty 403 is auth, but "Quota exceeded" turns it into quota
// and "invalid_token" into authRequired; likewise 429 is rateLimited unless the body speaks of
// credits. When a 503 body holds both markers, budget_exhausted wins although metering_unavailable
// comes first in the text. The service range ends at 599, so 600 is unknown, as are 404, 408, 302
// and -1.
TEST(DictationFailureClassify, StatusesAndBodies)
{
    using K = DictationFailureKind;
    const struct
    {
        int status;
        const char* body;
        K kind;
    } cases[] = {
        {400, "", K::rejectedAudio}, {413, "", K::rejectedAudio}, {415, "", K::rejectedAudio}, {422, "", K::rejectedAudio},
        {401, "{\"error\":\"AUTH_REQUIRED\"}", K::authRequired}, {403, "invalid_token", K::authRequired},
        {401, "out of credit", K::quota}, {403, "Quota exceeded", K::quota}, {403, "", K::auth},
        {402, "", K::quota}, {429, "", K::rateLimited}, {429, "credits", K::quota},
        {503, "metering_unavailable budget_exhausted", K::budgetExhausted},
        {503, "metering_unavailable", K::meteringUnavailable}, {503, "", K::serviceUnavailable},
        {500, "", K::serviceUnavailable}, {599, "", K::serviceUnavailable}, {600, "", K::unknown},
        {404, "", K::unknown}, {408, "", K::unknown}, {302, "", K::unknown}, {-1, "No HTTP response", K::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // The same status and body go through four error types, which must all classify alike. A
        // rule changed for one provider has to hold for the others.
        EXPECT_EQ(DictationFailure::classify(std::make_exception_ptr(
                      ElevenLabsSpeechTranscriberError::httpStatus(c.status, QString::fromUtf8(c.body)))),
                  c.kind);
        EXPECT_EQ(DictationFailure::classify(std::make_exception_ptr(
                      AssemblyAIBatchTranscriberError::httpStatus(c.status, QString::fromUtf8(c.body)))),
                  c.kind);
        // This error also carries a provider name, which must not affect the kind.
        EXPECT_EQ(DictationFailure::classify(std::make_exception_ptr(
                      OpenAISpeechTranscriberError::httpStatus(u"Groq"_s, c.status, QString::fromUtf8(c.body)))),
                  c.kind);
        EXPECT_EQ(DictationFailure::classify(
                      std::make_exception_ptr(CloudClientError::httpFailure(c.status, QString::fromUtf8(c.body)))),
                  c.kind);
    }
}

TEST(DictationFailureClassify, ErrorTypes)
{
    using K = DictationFailureKind;
    // Taking the error by value as auto keeps its concrete type. A parameter of a base class type
    // would slice it, and make_exception_ptr would then store only the base.
    const auto kind = [](auto error) { return DictationFailure::classify(std::make_exception_ptr(error)); };
    EXPECT_EQ(kind(ElevenLabsSpeechTranscriberError::emptyResponse()), K::noSpeech);
    EXPECT_EQ(kind(AssemblyAIBatchTranscriberError::emptyResponse()), K::noSpeech);
    EXPECT_EQ(kind(OpenAISpeechTranscriberError::emptyResponse(u"Groq"_s)), K::noSpeech);
    // For a failed transcript the message decides: these two texts blame the recording, in mixed
    // letter case, while "internal hiccup" counts as a service problem.
    EXPECT_EQ(kind(AssemblyAIBatchTranscriberError::transcriptFailed(u"Bad FILE header"_s)), K::rejectedAudio);
    EXPECT_EQ(kind(AssemblyAIBatchTranscriberError::transcriptFailed(u"unsupported Format"_s)), K::rejectedAudio);
    EXPECT_EQ(kind(AssemblyAIBatchTranscriberError::transcriptFailed(u"internal hiccup"_s)), K::serviceUnavailable);
    EXPECT_EQ(kind(AssemblyAIBatchTranscriberError::timedOut()), K::serviceUnavailable);
    // Transport errors are split by network code: an unresolved host means offline, a timeout
    // means the service is unavailable, and NoError with only a text stays unknown.
    EXPECT_EQ(kind(CloudClientError::transport(QNetworkReply::HostNotFoundError, {})), K::offline);
    EXPECT_EQ(kind(CloudClientError::transport(QNetworkReply::TimeoutError, {})), K::serviceUnavailable);
    EXPECT_EQ(kind(CloudClientError::transport(QNetworkReply::NoError, u"undecodable"_s)), K::unknown);
    EXPECT_EQ(kind(CloudClientError::notHTTP()), K::serviceUnavailable);
    EXPECT_EQ(kind(CloudClientError::wallClockTimeout()), K::serviceUnavailable);
    EXPECT_EQ(kind(URLError(URLError::Code::notConnectedToInternet)), K::offline);
    // A failed secure connection is grouped with having no connection, whereas a cancelled request
    // falls to unknown.
    EXPECT_EQ(kind(URLError(URLError::Code::secureConnectionFailed)), K::offline);
    EXPECT_EQ(kind(URLError(URLError::Code::timedOut)), K::serviceUnavailable);
    EXPECT_EQ(kind(URLError(URLError::Code::cancelled)), K::unknown);
    EXPECT_EQ(kind(MalformedResponseError(u"not JSON"_s)), K::unknown);
    // An unrelated exception type must still produce a kind instead of escaping from classify.
    EXPECT_EQ(kind(std::runtime_error("other")), K::unknown);
}

TEST(WhisperPromptBuild, Sentences)
{
    const QString opening = QStringLiteral("The user is dictating. Words that may appear include ");
    EXPECT_EQ(WhisperPrompt::build({}), u"The user is dictating."_s);
    // Terms made only of whitespace count as absent, so the "Words that may appear" sentence is
    // left out completely.
    EXPECT_EQ(WhisperPrompt::build({u"  "_s, u"\t\n"_s}), u"The user is dictating."_s);
    EXPECT_EQ(WhisperPrompt::build({u"Murnavel"_s}), opening + u"Murnavel."_s);
    // Two terms are joined by "and" alone; from three on there are commas, including one before
    // the "and".
    EXPECT_EQ(WhisperPrompt::build({u"Qt"_s, u"QCoro"_s}), opening + u"Qt and QCoro."_s);
    EXPECT_EQ(WhisperPrompt::build({u"a1"_s, u"b2"_s, u"c3"_s}), opening + u"a1, b2, and c3."_s);
    // Duplicates are found without regard to case and the first spelling is kept. Whitespace
    // inside a term shrinks to single spaces and its ends are trimmed.
    EXPECT_EQ(WhisperPrompt::build({u"Kubernetes"_s, u"kubernetes"_s, u" New\t\nYork  City "_s}),
              opening + u"Kubernetes and New York City."_s);
}

TEST(WhisperPromptBuild, SixHundredCharacterLimit)
{
    const QString opening = QStringLiteral("The user is dictating. Words that may appear include ");
    // opening + first + " and " + second + "." is exactly 600 characters.
    const int fill = 600 - int(opening.size()) - 5 - 1;
    const QString first = QString(fill - 10, u'a');
    const QString second = QString(10, u'b');
    EXPECT_EQ(WhisperPrompt::build({first, second}).size(), 600);
    // One more letter makes 601, so the whole second term is dropped rather than cut, and the
    // joining "and" goes with it.
    EXPECT_EQ(WhisperPrompt::build({first, second + u'c'}), opening + first + u'.');
    // When not even the first term fits, the result is the bare sentence, not an opening with
    // nothing after it.
    EXPECT_EQ(WhisperPrompt::build({QString(600, u'x')}), u"The user is dictating."_s);
    // Accented letters made of two code points count once.
    QString accented;
    // Counted as visible letters the prompt is 53 + 540 + 1 = 594 and fits; counted in QChars it
    // would be 1134 and the term would be lost.
    for (int i = 0; i < 540; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(WhisperPrompt::build({accented}), opening + accented + u'.');
}

TEST(ElevenLabsKeyterms, Sanitize)
{
    // Eight terms go in and six come out, in their original order. Seven words are cut to five and
    // 60 letters to 50. The term made only of brackets and a backslash becomes empty and is
    // dropped, and MURNAVEL is a duplicate of Murnavel. Only the bracket characters are removed,
    // not whole tags, so "<b>bold</b>" leaves "bbold/b".
    const QStringList cleaned = ElevenLabsSpeechTranscriber::sanitizeKeyterms({
        u"one two three four five six seven"_s,
        QString(60, u'x'),
        u"<>{}[]\\"_s,
        u"Murnavel"_s,
        u"MURNAVEL"_s,
        u"line\nbreak\tand\rreturn"_s,
        u"  <b>bold</b>  "_s,
        u"spaced   out"_s,
    });
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into separate macro arguments.
    EXPECT_EQ(cleaned, (QStringList{u"one two three four five"_s, QString(50, u'x'), u"Murnavel"_s,
                                    u"line break and return"_s, u"bbold/b"_s, u"spaced out"_s}));
}

TEST(LanguageCodesTest, OneSettingThreeCodeSystems)
{
    const struct
    {
        std::optional<QString> in;
        // No value means the code was not recognised. It is distinct from an empty string, so the
        // "" row must give nullopt and not an empty code.
        std::optional<QString> out;
    } cases[] = {
        {u"en"_s, u"en"_s}, {u"eng"_s, u"en"_s}, {u"pt_BR"_s, u"pt"_s}, {u"pt-BR"_s, u"pt"_s},
        {u"deu"_s, u"de"_s}, {u" fr "_s, u"fr"_s}, {u"xq"_s, std::nullopt}, {u""_s, std::nullopt},
        {std::nullopt, std::nullopt}, {u"klingon"_s, std::nullopt},
    };
    // Three-letter codes map to two letters, and a region after "_" or "-" is dropped. Having two
    // letters is not enough: "xq" is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(LanguageCodes::iso6391(c.in), c.out);
    }
}

} // namespace
