/*
 * Implements a text field held in memory, the keys that tests tap, and the fixture that joins them
 * to a controller. A tap goes to the controller, which posts to the recording target; the target
 * edits its text and caret and appends an event, so a test can check both the result and the order
 * of posts. Posting calls ask fail() first, so a planned failure leaves text and events untouched.
 */
#include "typingfixture.h"

#include "prediction/modelfallback.h"
#include "settings/physicalkeycode.h"

// Uses up one planned failure per call: with failPosts at 2, two posts return false and the third
// goes through.
bool RecordingTarget::fail()
{
    if (failPosts <= 0)
        return false;
    --failPosts;
    return true;
}

void RecordingTarget::insert(const QString& s)
{
    // The caret marks the start of the selection, so one replace covers both cases: with length 0
    // it inserts, otherwise it overwrites the selected text. The length is then cleared, or the
    // next insert would eat the text that follows.
    text.replace(caret, selectionLength, s);
    caret += s.size();
    selectionLength = 0;
}

void RecordingTarget::deleteBackward()
{
    if (selectionLength > 0) {
        // The caret stays put here because it already stands at the start of the removed text.
        text.remove(caret, selectionLength);
        selectionLength = 0;
    } else if (caret > 0) {
        text.remove(caret - 1, 1);
        --caret;
    }
}

bool RecordingTarget::tapKey(const KeyboardKey& key, quint64 flags)
{
    if (fail())
        return false;
    const bool shift = flags & ModifierStateMachine::shiftFlag;
    QString posted;
    if (const auto* c = key.kind.asCharacter()) {
        posted = shift && c->shiftLabel ? *c->shiftLabel : c->text;
        // With Command or Control held the tap is a shortcut: it is recorded but puts no text in
        // the field. Shift alone still inserts.
        if (!(flags & (ModifierStateMachine::commandFlag | ModifierStateMachine::controlFlag)))
            insert(posted);
    } else if (const auto* v = key.kind.asVirtual()) {
        posted = shift && v->shiftLabel ? *v->shiftLabel : v->label;
        if (!(flags & (ModifierStateMachine::commandFlag | ModifierStateMachine::controlFlag)))
            insert(posted);
    } else {
        switch (key.kind.kind()) {
        case KeyKind::Case::space: posted = QStringLiteral("<space>"); insert(QStringLiteral(" ")); break;
        case KeyKind::Case::returnKey: posted = QStringLiteral("<return>"); insert(QStringLiteral("\n")); break;
        case KeyKind::Case::deleteKey: posted = QStringLiteral("<delete>"); deleteBackward(); break;
        case KeyKind::Case::arrow: posted = QStringLiteral("<arrow>"); caret = std::max<qint64>(caret - 1, 0); break;
        default: posted = QStringLiteral("<key>"); break;
        }
    }
    // Flags are written in hexadecimal and left out when zero: 131072 gives the suffix "+20000".
    events.append(QStringLiteral("tap:") + posted + (flags ? QStringLiteral("+%1").arg(flags, 0, 16) : QString()));
    return true;
}

bool RecordingTarget::tapKeyCode(quint16 code, quint64 flags, std::optional<qint32> targetPID)
{
    if (fail())
        return false;
    // These three codes edit the field: 51 deletes backward, 49 types a space, 117 deletes after
    // the caret. Other codes, and 117 at the end of the text, are recorded without an edit.
    if (code == 51)
        deleteBackward();
    else if (code == 49)
        insert(QStringLiteral(" "));
    else if (code == 117 && caret < text.size())
        text.remove(caret, 1);
    events.append(QStringLiteral("code:%1").arg(code) + (flags ? QStringLiteral("+%1").arg(flags, 0, 16) : QString())
                  + (targetPID ? QStringLiteral("@%1").arg(*targetPID) : QString()));
    return true;
}

bool RecordingTarget::postUnicodeString(const QString& s, quint64, std::optional<qint32> targetPID)
{
    if (fail())
        return false;
    insert(s);
    events.append(QStringLiteral("unicode:") + s + (targetPID ? QStringLiteral("@%1").arg(*targetPID) : QString()));
    return true;
}

bool RecordingTarget::typeText(const QString& s, quint64)
{
    if (fail())
        return false;
    insert(s);
    events.append(QStringLiteral("type:") + s);
    return true;
}

namespace keys {
KeyboardKey letter(QChar c)
{
    KeyboardKey k;
    k.id = QStringLiteral("q.") + c;
    k.label = QString(c);
    const QChar lower = c.toLower();
    // The code is looked up by the lower-case letter, so 'a' and 'A' share one, and a character
    // without a code gets 0. The upper-case form becomes the shift label that tapKey posts when
    // Shift is set.
    k.kind = KeyKind::virtualKey(PhysicalKeyCode::codeForCharacter(lower).value_or(0), QString(c), QString(c).toUpper());
    return k;
}
KeyboardKey character(const QString& text, const std::optional<QString>& shift)
{
    KeyboardKey k;
    k.id = QStringLiteral("t.") + text;
    k.label = text;
    k.kind = KeyKind::character(text, shift);
    return k;
}
KeyboardKey space()
{
    KeyboardKey k;
    k.id = QStringLiteral("b.space");
    k.kind = KeyKind::space();
    return k;
}
KeyboardKey del()
{
    KeyboardKey k;
    k.id = QStringLiteral("n.del");
    k.kind = KeyKind::deleteKey();
    return k;
}
KeyboardKey ret()
{
    KeyboardKey k;
    k.id = QStringLiteral("a.ret");
    k.kind = KeyKind::returnKey();
    return k;
}
KeyboardKey arrowLeft()
{
    KeyboardKey k;
    k.id = QStringLiteral("b.arrow.left");
    k.kind = KeyKind::arrow(ArrowDirection::left);
    return k;
}
KeyboardKey modifier(ModifierRole role)
{
    KeyboardKey k;
    k.id = QStringLiteral("b.mod");
    k.kind = KeyKind::modifier(role);
    return k;
}
KeyboardKey fnToggle()
{
    KeyboardKey k;
    k.id = QStringLiteral("b.fn");
    k.kind = KeyKind::functionLayerToggle();
    return k;
}
} // namespace keys

void TypingTest::SetUp()
{
    ModelFallback::resetForTesting();
    usage = std::make_unique<UsageAnalyticsStore>();
    vocabulary = std::make_unique<VocabularyStore>();
    inserts = std::make_unique<InsertsStore>();
}

void TypingTest::TearDown()
{
    // The controller was given raw pointers to the stores, so it goes first, while they still
    // exist.
    m_controller.reset();
}

MurnavelController& TypingTest::controller()
{
    // Built on first use, so a test can still set customPanels or replace the target beforehand.
    // Later changes to those members do not reach the existing controller.
    if (!m_controller) {
        MurnavelController::Services services;
        services.target = target;
        services.predictions = predictions;
        services.usage = usage.get();
        services.vocabulary = vocabulary.get();
        services.inserts = inserts.get();
        services.customPanels = customPanels;
        // Records the requested wait instead of sleeping, so tests run at once and can check the
        // durations.
        services.pause = [this](std::chrono::milliseconds ms) { pauses.append(ms); };
        m_controller = std::make_unique<MurnavelController>(std::move(services));
    }
    return *m_controller;
}

void TypingTest::type(const QString& text)
{
    for (const QChar c : text) {
        if (c == u' ')
            tap(keys::space());
        else if (c.isLetter())
            tap(keys::letter(c));
        else
            tap(keys::character(QString(c)));
    }
}
