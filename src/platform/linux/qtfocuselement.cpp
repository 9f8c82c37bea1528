/*
 * Answers accessibility questions about the focused field of one of our windows by sending input
 * method queries to Qt's focus object. current() picks the object, query() carries a question to
 * it, and the other methods translate the reply. Text leaves only through methods that check
 * isText() and isSecure() first, so a hidden field gives its selection range but no characters.
 * Replies are not cached, so two calls in a row may describe different text.
 */
#include "platform/linux/qtfocuselement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QWindow>

#include <unistd.h>

AXElementRef QtFocusElement::current()
{
    // Only a window on the desktop's display holds the keyboard focus the other applications
    // compete for (the offscreen platform focuses whatever it shows); the keyboard panel never
    // takes it.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QWindow* window = app ? QGuiApplication::focusWindow() : nullptr;
    if (!window || QGuiApplication::platformName() != u"xcb" || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return nullptr;
    QObject* focus = QGuiApplication::focusObject();
    // Without a focus object the window stands in, so a focused window still yields an element; it
    // counts as a group unless it accepts text input.
    return std::make_shared<QtFocusElement>(focus ? focus : QGuiApplication::focusWindow());
}

// sendEvent() delivers at once, so the reply is in the event when it returns. An object that
// ignores the query leaves an invalid QVariant, which callers convert to false, 0 or an empty
// string.
QVariant QtFocusElement::query(Qt::InputMethodQuery what) const
{
    // The element may outlive its field; the QPointer is null by then.
    if (!m_focus)
        return {};
    QInputMethodQueryEvent event(what);
    QCoreApplication::sendEvent(m_focus, &event);
    return event.value(what);
}

bool QtFocusElement::isText() const
{
    return query(Qt::ImEnabled).toBool();
}

bool QtFocusElement::isSecure() const
{
    // Password line edits hide their text from input methods and say so.
    const auto hints = Qt::InputMethodHints(query(Qt::ImHints).toInt());
    return isText() && hints.testAnyFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData);
}

std::optional<qint32> QtFocusElement::processID() const
{
    return qint32(getpid());
}

QString QtFocusElement::role() const
{
    return isText() ? QStringLiteral("AXTextField") : QStringLiteral("AXGroup");
}

std::optional<QString> QtFocusElement::subrole() const
{
    if (isSecure())
        return AXNames::secureTextFieldSubrole.toString();
    return std::nullopt;
}

std::optional<QString> QtFocusElement::value() const
{
    if (!isText() || isSecure())
        return std::nullopt;
    return query(Qt::ImSurroundingText).toString();
}

std::optional<TextRange> QtFocusElement::selectedTextRange() const
{
    if (!isText())
        return std::nullopt;
    const qint64 cursor = query(Qt::ImCursorPosition).toLongLong();
    const qint64 anchor = query(Qt::ImAnchorPosition).toLongLong();
    // The cursor may stand before or after the anchor: cursor 3 and anchor 8 give location 3,
    // length 5, as does the reverse.
    return TextRange{std::min(cursor, anchor), std::abs(cursor - anchor)};
}

std::optional<qint64> QtFocusElement::numberOfCharacters() const
{
    const auto text = value();
    return text ? std::optional<qint64>(text->size()) : std::nullopt;
}

std::optional<QString> QtFocusElement::selectedText() const
{
    if (!isText() || isSecure())
        return std::nullopt;
    return query(Qt::ImCurrentSelection).toString();
}

std::optional<QString> QtFocusElement::stringForRange(TextRange range) const
{
    const auto text = value();
    // A location at the very end is valid and gives an empty string. mid() cuts an overlong range:
    // {3, 10} of "hello" gives "lo".
    if (!text || range.location < 0 || range.length < 0 || range.location > text->size())
        return std::nullopt;
    return text->mid(range.location, range.length);
}

std::optional<AttributedText> QtFocusElement::attributedStringForRange(TextRange range) const
{
    const auto text = stringForRange(range);
    return text ? std::optional<AttributedText>(AttributedText{*text, {}}) : std::nullopt;
}

std::optional<bool> QtFocusElement::manualAccessibility(qint32* error) const
{
    if (error)
        *error = AXError::attributeUnsupported;
    return std::nullopt;
}

bool QtFocusElement::isSameElement(const AXElement& other) const
{
    const auto* own = dynamic_cast<const QtFocusElement*>(&other);
    // current() makes a new wrapper on each successful call, so the focus object decides identity,
    // not the wrapper's address.
    return own && own->m_focus == m_focus;
}
