/*
 * Simulates a desktop in memory: applications with trees of windows, groups and text fields, plus
 * keyboard input, accessibility permission and notifications. Key input goes to the focused
 * element of the frontmost application, where it becomes an edit, a clipboard action or a caret
 * move on a text field. The apply functions announce the key to global monitors first, while the
 * post functions record it and skip the monitors. Accessibility lookups read the same tree and
 * focus state, but answer only while trust is granted.
 */
#include "support/fakes/platform/fakedesktop.h"

#include <QMetaObject>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The characters of a US ANSI keyboard by macOS key code: without and with Shift.
struct KeyCharacters
{
    quint16 code;
    char16_t plain;
    char16_t shifted;
};

constexpr KeyCharacters usAnsiKeys[] = {
    {0, u'a', u'A'},  {1, u's', u'S'},  {2, u'd', u'D'},  {3, u'f', u'F'},  {4, u'h', u'H'},
    {5, u'g', u'G'},  {6, u'z', u'Z'},  {7, u'x', u'X'},  {8, u'c', u'C'},  {9, u'v', u'V'},
    {11, u'b', u'B'}, {12, u'q', u'Q'}, {13, u'w', u'W'}, {14, u'e', u'E'}, {15, u'r', u'R'},
    {16, u'y', u'Y'}, {17, u't', u'T'}, {18, u'1', u'!'}, {19, u'2', u'@'}, {20, u'3', u'#'},
    {21, u'4', u'$'}, {22, u'6', u'^'}, {23, u'5', u'%'}, {24, u'=', u'+'}, {25, u'9', u'('},
    {26, u'7', u'&'}, {27, u'-', u'_'}, {28, u'8', u'*'}, {29, u'0', u')'}, {30, u']', u'}'},
    {31, u'o', u'O'}, {32, u'u', u'U'}, {33, u'[', u'{'}, {34, u'i', u'I'}, {35, u'p', u'P'},
    {37, u'l', u'L'}, {38, u'j', u'J'}, {39, u'\'', u'"'}, {40, u'k', u'K'}, {41, u';', u':'},
    {42, u'\\', u'|'}, {43, u',', u'<'}, {44, u'/', u'?'}, {45, u'n', u'N'}, {46, u'm', u'M'},
    {47, u'.', u'>'}, {49, u' ', u' '}, {50, u'`', u'~'},
};

namespace Key {
// The editing and movement keys below are not in the character table, so deliverKeyEvent() handles
// them before it looks there.
constexpr quint16 a = 0, x = 7, c = 8, v = 9;
constexpr quint16 returnKey = 36, tab = 48, deleteKey = 51, escape = 53, forwardDelete = 117;
constexpr quint16 home = 115, end = 119, left = 123, right = 124, down = 125, up = 126;
} // namespace Key

// Positions count UTF-16 units, so a step can be longer than one: from just after an emoji stored
// as a surrogate pair it goes back 2. At the start it stays at 0.
qint64 previousGrapheme(const QString& text, qint64 position)
{
    if (position <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

// The counterpart of previousGrapheme(); at or past the end it returns the text's size, so callers
// see no movement there.
qint64 nextGrapheme(const QString& text, qint64 position)
{
    if (position >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

} // namespace

// Holds a set of element and name pairs that FakeDesktop::postNotification() searches. The
// element's address serves only as a key and does not keep the element alive.
class FakeDesktop::Observer : public AXObserver
{
public:
    Observer(qint32 processID) : m_processID(processID) {}

    qint32 addNotification(const AXElementRef& element, QStringView name) override
    {
        if (!element)
            return AXError::illegalArgument;
        // Adding the same pair twice succeeds but leaves one entry, so one removal is enough and a
        // second removal fails.
        m_registrations.insert({element.get(), name.toString()});
        return AXError::success;
    }

    qint32 removeNotification(const AXElementRef& element, QStringView name) override
    {
        if (!element || !m_registrations.remove({element.get(), name.toString()}))
            return AXError::failure;
        return AXError::success;
    }

    qint32 m_processID;
    QSet<std::pair<const AXElement*, QString>> m_registrations;
};

FakeDesktop::FakeDesktop(qint32 ownProcessID) : m_ownProcessID(ownProcessID) {}

FakeDesktop::~FakeDesktop()
{
    // Elements may outlive the desktop in a test's hands: cut them loose.
    std::function<void(const FakeElementRef&)> detach = [&](const FakeElementRef& e) {
        e->m_desktop = nullptr;
        for (const auto& child : e->m_children)
            detach(child);
    };
    for (const auto& app : m_applications)
        detach(app);
}

FakeElementRef FakeDesktop::addApplication(qint32 processID, const QString& bundleIdentifier, const QString& name)
{
    auto app = std::make_shared<FakeElement>(this, FakeElement::Kind::application, processID,
                                             QStringLiteral("AXApplication"));
    app->m_title = name;
    app->m_text = bundleIdentifier;   // an application has no text; its identifier lives here
    m_applications << app;
    return app;
}

FakeElementRef FakeDesktop::addWindow(const FakeElementRef& application, const QString& title)
{
    auto window = std::make_shared<FakeElement>(this, FakeElement::Kind::window, application->m_processID,
                                                QStringLiteral("AXWindow"));
    window->m_title = title;
    window->m_parent = application;
    application->m_children << window;
    // The first window becomes the focused one; later windows leave that alone until focus() picks
    // an element inside them.
    if (!application->m_focusedWindow.lock())
        application->m_focusedWindow = window;
    return window;
}

FakeElementRef FakeDesktop::addGroup(const FakeElementRef& parent, const QString& role)
{
    auto group = std::make_shared<FakeElement>(this, FakeElement::Kind::group, parent->m_processID, role);
    group->m_parent = parent;
    parent->m_children << group;
    return group;
}

FakeElementRef FakeDesktop::addTextField(const FakeElementRef& parent, FakeElement::FieldOptions options,
                                         const QString& text)
{
    auto field = std::make_shared<FakeElement>(this, FakeElement::Kind::textField, parent->m_processID,
                                               options.multiLine ? QStringLiteral("AXTextArea")
                                                                 : QStringLiteral("AXTextField"));
    field->m_options = options;
    field->m_parent = parent;
    field->m_text = text;
    // One attribute map for each UTF-16 unit of the text, so the two lengths match from the start.
    field->m_attributes = QList<QMap<QString, QString>>(text.size());
    // The caret starts behind the text, and the anchor must agree with it because moveCaret()
    // extends selections from there.
    field->m_selection = {text.size(), 0};
    field->m_anchor = text.size();
    parent->m_children << field;
    return field;
}

FakeElementRef FakeDesktop::application(qint32 processID) const
{
    for (const auto& app : m_applications)
        if (app->m_processID == processID)
            return app;
    return nullptr;
}

// Takes any process ID, even one without an element tree, and signals even when that process is
// already in front. activateApplication() is the variant that first checks that the application
// exists.
void FakeDesktop::activate(qint32 processID)
{
    m_frontmost = processID;
    Q_EMIT applicationActivated(processID);
}

bool FakeDesktop::activateApplication(qint32 processID)
{
    if (!application(processID))
        return false;
    activate(processID);
    return true;
}

void FakeDesktop::clearFrontmost()
{
    m_frontmost.reset();
}

// Brings the element's application to the front as well. Focus is stored before activate() is
// called, so a slot on applicationActivated already finds the new element; the focus notification
// comes last, and only if the element changed.
void FakeDesktop::focus(const FakeElementRef& element)
{
    const auto app = application(element->m_processID);
    if (!app)
        return;
    for (auto e = element->fakeParent(); e; e = e->fakeParent())
        if (e->m_kind == FakeElement::Kind::window)
            app->m_focusedWindow = e;
    const bool moved = app->m_focused.lock() != element;
    app->m_focused = element;
    if (m_frontmost != element->m_processID)
        activate(element->m_processID);
    if (moved)
        postNotification(app, AXNames::focusedUIElementChanged);
}

// Unlike focus(), this leaves the frontmost application and the focused window as they are.
// Setting the same element again posts nothing.
void FakeDesktop::setFocusedElement(const FakeElementRef& element)
{
    if (const auto app = application(element->m_processID); app && app->m_focused.lock() != element) {
        app->m_focused = element;
        postNotification(app, AXNames::focusedUIElementChanged);
    }
}

// Null when nothing is in front, when the frontmost process has no element tree, or when its
// application has no focused element.
FakeElementRef FakeDesktop::focusedElement() const
{
    if (!m_frontmost)
        return nullptr;
    const auto app = application(*m_frontmost);
    return app ? app->m_focused.lock() : nullptr;
}

void FakeDesktop::postNotification(const FakeElementRef& element, QStringView name)
{
    // The match is on this exact element; parents are not tried. Focus changes are posted on the
    // application element, so an observer has to register there to hear them.
    const std::pair<const AXElement*, QString> key{element.get(), name.toString()};
    // Looped over as a copy, because a slot may call createObserver(), which changes the list. The
    // null check skips observers that an earlier slot destroyed.
    const auto observers = m_observers;
    for (const auto& observer : observers)
        if (observer && observer->m_registrations.contains(key))
            Q_EMIT observer->notificationPosted(key.second);
}

int FakeDesktop::observerCount() const
{
    // Destroyed observers stay in the list as null pointers until the next createObserver(), so
    // they are left out here.
    return int(std::count_if(m_observers.begin(), m_observers.end(), [](const auto& o) { return !o.isNull(); }));
}

int FakeDesktop::registrationCount(const FakeElementRef& element, QStringView name) const
{
    // Counts observers, not calls: one that registered the same pair twice counts once.
    int count = 0;
    for (const auto& observer : m_observers)
        if (observer && observer->m_registrations.contains({element.get(), name.toString()}))
            ++count;
    return count;
}

// --- Key events ------------------------------------------------------------------------------

void FakeDesktop::applyKeyEvent(quint16 keyCode, quint64 flags)
{
    // Sent before the field changes, and also when no text field has focus.
    Q_EMIT globalKeyDown();
    deliverKeyEvent(keyCode, flags);
}

void FakeDesktop::deliverKeyEvent(quint16 keyCode, quint64 flags)
{
    const auto field = focusedElement();
    if (!field || field->m_kind != FakeElement::Kind::textField)
        return;
    const bool command = flags & commandFlag;
    const bool shift = flags & shiftFlag;
    if (command) {
        switch (keyCode) {
        // With the anchor at 0, the end of the text is the moving end, so a following Shift+Left
        // shortens the selection from the right.
        case Key::a: field->m_anchor = 0; field->m_selection = {0, field->m_text.size()}; field->selectionDidChange(); return;
        case Key::c: copySelection(field, false); return;
        case Key::x: copySelection(field, true); return;
        case Key::v: paste(field); return;
        // Command with an arrow is a caret move, so it leaves this switch and is handled in the
        // next one.
        case Key::left: case Key::right: case Key::up: case Key::down:
            break;
        default:
            return;   // other shortcuts do nothing in a plain field
        }
    }
    switch (keyCode) {
    case Key::deleteKey: deleteBackward(field, false); return;
    case Key::forwardDelete: deleteBackward(field, true); return;
    // Return and Tab insert text only in a multi-line field; a single-line field ignores them.
    case Key::returnKey: if (field->m_options.multiLine) typeText(field, QStringLiteral("\n")); return;
    case Key::tab: if (field->m_options.multiLine) typeText(field, QStringLiteral("\t")); return;
    case Key::escape: return;
    case Key::left: case Key::right: case Key::up: case Key::down: case Key::home: case Key::end:
        // Command turns Left and Up into Home, and Right and Down into End; without it the key
        // passes through as it is.
        moveCaret(field, command ? (keyCode == Key::left || keyCode == Key::up ? Key::home : Key::end) : keyCode, shift);
        return;
    default:
        break;
    }
    // Codes missing from the table type nothing. Code 18 gives "1", or "!" with Shift.
    for (const auto& key : usAnsiKeys)
        if (key.code == keyCode) {
            typeText(field, QString(QChar(shift ? key.shifted : key.plain)));
            return;
        }
}

void FakeDesktop::applyUnicodeText(const QString& text, quint64 flags)
{
    Q_EMIT globalKeyDown();
    deliverUnicodeText(text, flags);
}

void FakeDesktop::deliverUnicodeText(const QString& text, quint64 /*flags*/)
{
    const auto field = focusedElement();
    if (!field || field->m_kind != FakeElement::Kind::textField || field->m_options.pasteOnly)
        return;
    QString typed = text;
    // A single-line field drops line breaks and keeps the rest: "a\r\nb" is typed as "ab".
    if (!field->m_options.multiLine)
        typed.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    typeText(field, typed);
}

void FakeDesktop::typeText(const FakeElementRef& field, const QString& text)
{
    // Empty text returns early, so it does not delete the current selection.
    if (field->m_options.readOnly || text.isEmpty())
        return;
    field->replace(field->m_selection, text);
}

// Handles both delete keys; `forward` matters only for a bare caret, since a selection is removed
// whole either way.
void FakeDesktop::deleteBackward(const FakeElementRef& field, bool forward)
{
    if (field->m_options.readOnly)
        return;
    TextRange range = field->m_selection;
    if (range.length == 0) {
        const qint64 caret = range.location;
        const qint64 other = forward ? nextGrapheme(field->m_text, caret) : previousGrapheme(field->m_text, caret);
        // Puts the range in order for both directions: in "ab" with the caret at 1, backward gives
        // {0, 1} and forward {1, 1}. At the edge of the text the length is 0 and nothing is
        // edited.
        range = {std::min(caret, other), std::abs(other - caret)};
        if (range.length == 0)
            return;
    }
    field->replace(range, QString());
}

// The anchor is the fixed end of the selection and the head the end that moves. With the anchor at
// 2, Shift+Left from a caret at 2 gives the selection {1, 1}; the next one sees that the location
// is not the anchor, takes 1 as the head and reaches {0, 2}.
void FakeDesktop::moveCaret(const FakeElementRef& field, quint16 keyCode, bool extend)
{
    const QString& text = field->m_text;
    const TextRange sel = field->m_selection;
    // The moving end of the selection: the end away from the anchor.
    qint64 head = sel.location == field->m_anchor ? sel.location + sel.length : sel.location;
    // Left or Right without Shift collapses a selection to that edge and goes no further. Other
    // keys drop the selection too, but move on from the head.
    if (!extend && sel.length > 0 && (keyCode == Key::left || keyCode == Key::right)) {
        head = keyCode == Key::left ? sel.location : sel.location + sel.length;
        field->m_anchor = head;
        field->m_selection = {head, 0};
        field->selectionDidChange();
        return;
    }
    const qint64 lineStart = text.lastIndexOf(QLatin1Char('\n'), head - 1) + 1;
    qint64 lineEnd = text.indexOf(QLatin1Char('\n'), head);
    if (lineEnd < 0)
        lineEnd = text.size();
    switch (keyCode) {
    case Key::left: head = previousGrapheme(text, head); break;
    case Key::right: head = nextGrapheme(text, head); break;
    case Key::home: head = field->m_options.multiLine ? lineStart : 0; break;
    case Key::end: head = field->m_options.multiLine ? lineEnd : text.size(); break;
    case Key::up:
        if (!field->m_options.multiLine || lineStart == 0) {
            head = 0;
        } else {
            const qint64 previousStart = text.lastIndexOf(QLatin1Char('\n'), lineStart - 2) + 1;
            // Keeps the column, limited to the end of the previous line, which is where its
            // newline sits. In "abc\ndef" the caret at 5 is in column 1 and goes to 1.
            head = std::min(previousStart + (head - lineStart), lineStart - 1);
        }
        break;
    case Key::down:
        // On the last line, and in a single-line field, Down goes to the end of the text.
        if (!field->m_options.multiLine || lineEnd == text.size()) {
            head = text.size();
        } else {
            qint64 nextEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
            if (nextEnd < 0)
                nextEnd = text.size();
            // Keeps the column, limited to the end of the next line: in "abcdef\ngh" the caret at
            // 5 would land on 12 and is held at 9.
            head = std::min(lineEnd + 1 + (head - lineStart), nextEnd);
        }
        break;
    default:
        return;
    }
    // Without Shift the anchor follows the head, which makes the new selection's length 0.
    if (!extend)
        field->m_anchor = head;
    field->m_selection = {std::min(head, field->m_anchor), std::abs(head - field->m_anchor)};
    field->selectionDidChange();
}

// The mouse functions only signal the global monitors; focus and selection stay as they are.
void FakeDesktop::pressMouseButton() { Q_EMIT globalMouseDown(); }
void FakeDesktop::releaseMouseButton() { Q_EMIT globalMouseUp(); }

// --- Workspace -------------------------------------------------------------------------------

std::optional<RunningApplication> FakeDesktop::frontmostApplication() const
{
    if (!m_frontmost)
        return std::nullopt;
    return runningApplication(*m_frontmost);
}

std::optional<RunningApplication> FakeDesktop::runningApplication(qint32 processID) const
{
    // This process is answered first because it needs no entry in the application list.
    if (processID == m_ownProcessID)
        return RunningApplication{processID, m_ownBundleIdentifier, QStringLiteral("Murnavel")};
    const auto app = application(processID);
    if (!app)
        return std::nullopt;
    return RunningApplication{processID, app->m_text, app->m_title};
}

// --- Accessibility ---------------------------------------------------------------------------

bool FakeDesktop::requestTrustWithPrompt()
{
    // Counts each request, granted or not. A grant goes through setTrusted(), so trust observers
    // have run before this returns.
    ++m_promptCount;
    if (m_trustGrantedByPrompt)
        setTrusted(true);
    return m_trusted;
}

// Changes the state without telling observers. Because the answer is open again, the next
// setTrusted(false) does notify them, although the value stays false.
void FakeDesktop::setTrustUnanswered()
{
    m_trusted = false;
    m_trustAnswered = false;
}

void FakeDesktop::setTrusted(bool trusted)
{
    if (trusted == m_trusted && m_trustAnswered)
        return;
    m_trusted = trusted;
    m_trustAnswered = true;
    const auto observers = m_trustObservers;   // an observer may add another
    for (const auto& [context, onChange] : observers)
        if (context)
            onChange(trusted);
}

void FakeDesktop::observeTrust(QObject* context, std::function<void(bool)> onChange)
{
    // The context decides how long the callback is used: once it is destroyed, setTrusted() skips
    // the entry. A null context therefore means the callback does not run.
    m_trustObservers.append({QPointer<QObject>(context), std::move(onChange)});
}

AXElementRef FakeDesktop::focusedApplication(qint32* error)
{
    // Missing trust or a disabled API is reported ahead of an empty front. Success can still come
    // with a null element, when the frontmost process has no tree here.
    const qint32 failure = !m_trusted || m_apiDisabled ? AXError::apiDisabled
                           : !m_frontmost              ? AXError::noValue
                                                       : AXError::success;
    if (error)
        *error = failure;
    if (failure != AXError::success)
        return nullptr;
    // This application's own windows are not in the fake desktop's element tree.
    return application(*m_frontmost);
}

AXElementRef FakeDesktop::systemWideFocusedElement(qint32* error)
{
    qint32 failure = AXError::success;
    const auto app = focusedApplication(&failure);
    AXElementRef element = app ? app->focusedUIElement() : nullptr;
    // Turns that case of success without an element into noValue, as it does when the application
    // has no focused element, so success here means a non-null result.
    if (failure == AXError::success && !element)
        failure = AXError::noValue;
    if (error)
        *error = failure;
    return element;
}

AXElementRef FakeDesktop::applicationElement(qint32 processID)
{
    if (!m_trusted || m_apiDisabled)
        return nullptr;
    return application(processID);
}

std::unique_ptr<AXObserver> FakeDesktop::createObserver(qint32 processID)
{
    if (!m_trusted || !application(processID))
        return nullptr;
    auto observer = std::make_unique<Observer>(processID);
    // The caller owns the observer and the desktop keeps only a weak pointer, so entries of
    // destroyed observers are cleared out here.
    m_observers.removeAll(nullptr);
    m_observers << observer.get();
    return observer;
}

bool FakeDesktop::launchAuthorizationReset(const QString& bundleIdentifier, std::function<void()> onExit)
{
    // When the reset is unavailable nothing is recorded and `onExit` is not called.
    if (!m_resetAvailable)
        return false;
    m_authorizationResets << bundleIdentifier;
    // The tool reports its exit later, from its own thread in the real thing.
    QMetaObject::invokeMethod(this, [onExit = std::move(onExit)] { onExit(); }, Qt::QueuedConnection);
    return true;
}

// --- KeyEventPoster --------------------------------------------------------------------------

bool FakeDesktop::postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID)
{
    // Key-up events are accepted but neither recorded nor delivered, so a down and up pair acts
    // once.
    if (!keyDown)
        return true;
    // Code in decimal, flags in hexadecimal: key 9 with flags 0x100000 is recorded as "9/100000".
    // It is recorded before the target check, so keys that reach no field are listed too.
    m_postedKeys << QStringLiteral("%1/%2").arg(keyCode).arg(flags, 0, 16);
    if (targetProcessID && m_frontmost != targetProcessID)
        return true;   // posted to a process that is not in front: its focused field is elsewhere
    // The global key monitors leave out the keys this application posts itself.
    deliverKeyEvent(keyCode, flags);
    return true;
}

bool FakeDesktop::postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID)
{
    if (!keyDown)
        return true;
    m_postedKeys << text;
    // As in postKeyCode(), text for a process that is not in front is recorded but changes no
    // field; without a target it goes to whatever has focus.
    if (targetProcessID && m_frontmost != targetProcessID)
        return true;
    deliverUnicodeText(text, flags);
    return true;
}
