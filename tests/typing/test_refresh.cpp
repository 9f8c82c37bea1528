// The full refresh: paint first, read later, the read cooldowns, secure and own fields, and
// the reconciliation of the mirror with the field.
#include "typingfixture.h"

#include "support/fakes/platform/fakepasteboard.h"

using namespace std::chrono_literals;

namespace {
// A field whose reads take `readCost` of the clock's time, or fail.
class TimedTarget : public RecordingTarget
{
public:
    std::chrono::milliseconds readCost{0};
    std::optional<LiveField> readFocusedField() override
    {
        if (readCost > 0ms)
            testplatform::clock().advance(readCost);
        return RecordingTarget::readFocusedField();
    }
};
// Reads that answer only when the test says so, as a desktop whose reads do not block.
class DeferredTarget : public RecordingTarget
{
public:
    QList<std::function<void(std::optional<LiveField>)>> pending;
    void readFocusedFieldLater(std::function<void(std::optional<LiveField>)> done) override
    {
        pending.append(std::move(done));
    }
    // Answers the oldest read with the field as it is now.
    void answer() { pending.takeFirst()(readFocusedField()); }
};
// A field whose answers trail what it was sent by `lag`, as an application that answers the
// accessibility question before it has handled the last key, or a web engine that answers from a
// copy of the page it updates later.
class LaggingTarget : public RecordingTarget
{
public:
    std::chrono::milliseconds lag{0};

    std::optional<LiveField> readFocusedField() override
    {
        ++reads;
        const auto seenAt = testplatform::clock().monotonic() - lag;
        QString shown = m_initial.first;
        qint64 shownCaret = m_initial.second;
        for (const auto& [at, state] : m_history) {
            if (at > seenAt)
                break;
            std::tie(shown, shownCaret) = state;
        }
        return LiveField{shown, shownCaret, 0, pid, secure, description};
    }
    void start() { m_initial = {text, caret}; }
    bool tapKey(const KeyboardKey& key, quint64 flags) override { return kept(RecordingTarget::tapKey(key, flags)); }
    bool tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> pid) override
    {
        return kept(RecordingTarget::tapKeyCode(code, flags, pid));
    }
    bool postUnicodeString(const QString& s, quint64 flags, std::optional<qint32> pid) override
    {
        return kept(RecordingTarget::postUnicodeString(s, flags, pid));
    }
    bool typeText(const QString& s, quint64 flags) override { return kept(RecordingTarget::typeText(s, flags)); }

private:
    bool kept(bool posted)
    {
        m_history.append({testplatform::clock().monotonic(), {text, caret}});
        return posted;
    }
    std::pair<QString, qint64> m_initial;
    QList<std::pair<std::chrono::nanoseconds, std::pair<QString, qint64>>> m_history;
};
} // namespace

class RefreshTest : public TypingTest
{
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        timed = std::make_shared<TimedTarget>();
        target = timed;
    }
    std::shared_ptr<TimedTarget> timed;
};

TEST_F(RefreshTest, HiddenPanelNeitherPaintsNorReads)
{
    auto& c = controller();
    c.isKeyboardPanelVisible = [] { return false; };
    c.refreshPredictions();
    c.refreshPredictionsNow();
    advance(100ms);
    EXPECT_TRUE(predictions->refreshedTails.isEmpty());
    EXPECT_EQ(target->reads, 0);
}

TEST_F(RefreshTest, RequestsWithinTwentyMillisecondsPaintEachAndReadOnce)
{
    target->setField(QStringLiteral("abc"));
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("abc"), false);
    int permissionRechecks = 0;
    c.refreshPermissions = [&permissionRechecks] { ++permissionRechecks; };
    const int before = target->reads;
    for (int i = 0; i < 3; ++i) {
        c.refreshPredictions();
        advance(3ms);
    }
    EXPECT_EQ(predictions->refreshedTails.size(), 3);
    EXPECT_EQ(target->reads, before);
    EXPECT_EQ(permissionRechecks, 0);
    advance(30ms);
    EXPECT_EQ(target->reads, before + 1);
    EXPECT_EQ(permissionRechecks, 1);
}

TEST_F(RefreshTest, SlowAndFailedReadsHoldBackFieldReads)
{
    struct Row
    {
        const char* name;
        std::chrono::milliseconds cost;
        bool readable;
        std::chrono::milliseconds cooldown;
    };
    const Row rows[] = {
        {"299 ms read: no cooldown", 299ms, true, 0ms},
        {"300 ms read: 2 s", 300ms, true, 2s},
        {"failed read: 1 s", 0ms, false, 1s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        timed->setField(QStringLiteral("abc"));
        timed->readable = row.readable;
        timed->readCost = row.cost;
        auto& c = controller();
        c.refreshPredictionsNow();
        timed->readCost = 0ms;
        const int reads = timed->reads;
        if (row.cooldown > 0ms) {
            advance(row.cooldown - 10ms);
            c.refreshPredictionsNow();
            EXPECT_EQ(timed->reads, reads) << "a refresh inside the cooldown reads nothing";
            advance(20ms);
        }
        c.refreshPredictionsNow();
        EXPECT_EQ(timed->reads, reads + 1);
    }
}

TEST_F(RefreshTest, TheTickReadsDuringACooldown)
{
    timed->setField(QStringLiteral("abc"));
    timed->readCost = 300ms;
    auto& c = controller();
    c.setInputServices({});
    c.refreshPredictionsNow();
    timed->readCost = 0ms;
    const int reads = timed->reads;
    advance(MurnavelController::reconciliationInterval);
    EXPECT_EQ(timed->reads, reads + 1);
}

TEST_F(RefreshTest, PasswordAndOwnFieldsNeverReachTheMirrorOrThePin)
{
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own field" : "password field");
        TearDown();
        SetUp();
        timed->setField(QStringLiteral("hunter2"));
        timed->secure = !own;
        if (own)
            timed->pid = 100;
        auto& c = controller();
        c.adoptIncomingMirror(QStringLiteral("before"), false);
        advance(1s);
        c.refreshPredictionsNow();
        EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("before"));
        EXPECT_FALSE(c.lastExternalRewritePin().has_value());
        EXPECT_EQ(predictions->refreshedTails.last(), QStringLiteral("before"));
    }
}

TEST_F(RefreshTest, QuietReadsReconcileTheMirrorWithTheField)
{
    struct Row
    {
        const char* name;
        QString bundleID;
        QString mirror;
        QString first;
        QString second;
        QString expected;
    };
    const Row rows[] = {
        {"standard: field emptied (message sent)", QStringLiteral("org.example.editor"), QStringLiteral("hello there"),
         QStringLiteral("hello there"), QString(), QString()},
        {"standard: physical typing adopted", QStringLiteral("org.example.editor"), QStringLiteral("hello"),
         QStringLiteral("hello"), QStringLiteral("hello world"), QStringLiteral("hello world")},
        {"spacing only: mirror kept", QStringLiteral("org.example.editor"), QStringLiteral("hello  world"),
         QStringLiteral("hello"), QStringLiteral("hello world"), QStringLiteral("hello  world")},
        {"paste host lagging: mirror kept", QStringLiteral("com.google.Chrome"), QStringLiteral("hello world"),
         QStringLiteral("hel"), QStringLiteral("hello"), QStringLiteral("hello world")},
        {"paste host emptied: mirror cleared", QStringLiteral("com.google.Chrome"), QStringLiteral("hello world"),
         QStringLiteral("hello world"), QString(), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        timed->processes.insert(200, row.bundleID);
        timed->frontmost = row.bundleID;
        auto& c = controller();
        timed->setField(row.first);
        c.refreshPredictionsNow();
        c.adoptIncomingMirror(row.mirror, false);
        advance(300ms);
        timed->setField(row.second);
        c.refreshPredictionsNow();
        EXPECT_EQ(c.localPredictionContextText(), row.expected);
    }
}

TEST_F(RefreshTest, CaretAtTheStartOfAFieldKeepsTheMirror)
{
    timed->setField(QString(), QStringLiteral("text after"));
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("mine"), false);
    c.refreshPredictionsNow();
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("mine"));
    timed->setField(QString());
    c.refreshPredictionsNow();
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
}

// Removing never re-arms the capital; the read of the emptied field does, even right after
// the controller's own Delete.
TEST_F(RefreshTest, DeletingTheOnlyLetterOfAFieldBringsTheCapitalBack)
{
    timed->setField(QString());
    controller();
    tap(keys::letter(u'h'));
    advance(30ms);
    ASSERT_EQ(timed->text, QStringLiteral("H"));
    tap(keys::del());
    advance(30ms);
    tap(keys::letter(u'h'));
    EXPECT_EQ(timed->text, QStringLiteral("H"));
}

TEST_F(RefreshTest, FieldReadsGoOneAtATimeAndAnswersOvertakenByAKeyAreDropped)
{
    auto deferred = std::make_shared<DeferredTarget>();
    target = deferred;
    deferred->setField(QStringLiteral("abc"));
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("abc"), false);
    advance(300ms);

    // A second request while a read is out waits for it, and the first answer is stale.
    c.refreshPredictionsNow();
    c.refreshPredictionsNow();
    ASSERT_EQ(deferred->pending.size(), 1);
    deferred->setField(QStringLiteral("abc def"));   // typed on the physical keyboard
    deferred->answer();
    ASSERT_EQ(deferred->pending.size(), 1) << "the waiting read starts when the first is back";
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("abc")) << "nothing applied from the first";
    deferred->answer();
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("abc def"));
    EXPECT_TRUE(deferred->pending.isEmpty());

    // A key between the read and its answer: the mirror, which has the key, stays.
    advance(300ms);
    c.refreshPredictionsNow();
    ASSERT_EQ(deferred->pending.size(), 1);
    const QString fieldBeforeKey = deferred->text;
    tap(keys::letter(u'g'));
    ASSERT_EQ(c.localPredictionContextText(), QStringLiteral("abc defg"));
    deferred->text = fieldBeforeKey;   // the field answers as it was before the key
    deferred->caret = fieldBeforeKey.size();
    deferred->answer();
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("abc defg"));
}

TEST_F(RefreshTest, TheReconciliationTickRunsOnceAfterActivityThenRests)
{
    timed->setField(QStringLiteral("abc"));
    auto& c = controller();
    c.setInputServices({});
    c.refreshPredictions();
    advance(30ms);   // the refresh's own read
    const int reads = timed->reads;
    advance(MurnavelController::reconciliationInterval);
    EXPECT_EQ(timed->reads, reads + 1) << "one tick after the last activity";
    advance(10 * MurnavelController::reconciliationInterval);
    EXPECT_EQ(timed->reads, reads + 1) << "nothing reads while nothing happens";

    c.refreshPredictions();   // a key, a caret move, a click anywhere
    advance(30ms);
    advance(MurnavelController::reconciliationInterval);
    EXPECT_EQ(timed->reads, reads + 3);
    advance(10 * MurnavelController::reconciliationInterval);
    EXPECT_EQ(timed->reads, reads + 3);
}

// Keys about three a second, and a field that answers 40 ms behind them: the read after the first
// letter still shows the empty field. Taken for the user emptying it, it re-armed the capital
// and the next letter came out "E".
TEST_F(RefreshTest, AFieldAnsweringBehindTheKeysNeverUndoesThem)
{
    auto lagging = std::make_shared<LaggingTarget>();
    lagging->lag = 40ms;
    lagging->start();
    target = lagging;
    auto& c = controller();
    c.refreshPredictionsNow();
    for (const QChar ch : QStringLiteral("hello world")) {
        type(QString(ch));
        advance(333ms);
    }
    EXPECT_EQ(lagging->text, QStringLiteral("Hello world"));
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("Hello world"));
}

// A chip, then a read that still shows the partial word well after it (a web engine's copy of
// the page): the space the chip owes, or the one it typed, must stay; the next word starts apart.
TEST_F(RefreshTest, AReadBehindAChipKeepsItsSpace)
{
    struct Row
    {
        const char* name;
        QString bundleID;
        bool pending;
    };
    const Row rows[] = {
        {"standard application: the space is typed", QStringLiteral("org.example.editor"), false},
        {"keystroke host: the space is owed to the next word", QStringLiteral("com.google.Chrome"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        auto lagging = std::make_shared<LaggingTarget>();
        lagging->processes[200] = row.bundleID;
        lagging->frontmost = row.bundleID;
        lagging->lag = 600ms;
        lagging->setField(QStringLiteral("quick "));
        lagging->start();
        target = lagging;
        auto& c = controller();
        c.adoptIncomingMirror(QStringLiteral("quick "), false);
        for (const QChar ch : QStringLiteral("bro")) {
            type(QString(ch));
            advance(333ms);
        }
        c.acceptWord(QStringLiteral("brown"), false);
        EXPECT_EQ(c.pendingSuggestionSpace(), row.pending);
        advance(400ms);   // quiet, and the field still shows "quick bro"
        c.refreshPredictionsNow();
        advance(30ms);
        EXPECT_EQ(c.pendingSuggestionSpace(), row.pending);
        type(QStringLiteral("i"));
        advance(333ms);
        EXPECT_EQ(lagging->text, QStringLiteral("quick brown i"));
        EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("quick brown i"));
    }
}
