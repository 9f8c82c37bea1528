/*
 * Answers accessibility reads and writes from the text, selection and attributes that a simulated
 * element holds. Text reads give nullopt when the element is not a text field or its options hide
 * the attribute. Text writes first pass the option checks, then end in replace() or
 * setSelection(), which clamp the range and have the desktop notify its observers. The text and
 * the attribute list must keep the same length, so edits change both.
 */
#include "support/fakes/platform/fakeelement.h"

#include "support/fakes/platform/fakedesktop.h"

#include <algorithm>

FakeElement::FakeElement(FakeDesktop* desktop, Kind kind, qint32 processID, QString role)
    : m_desktop(desktop), m_kind(kind), m_processID(processID), m_role(std::move(role))
{
}

void FakeElement::setText(const QString& text, std::optional<TextRange> selection)
{
    // The text comes first because setSelection() clamps against its new length. Without a given
    // selection "abc" gets the caret {3, 0}.
    m_text = text;
    m_attributes = QList<QMap<QString, QString>>(text.size());
    setSelection(selection.value_or(TextRange{text.size(), 0}));
}

// The anchor moves even when the range stays the same, so an earlier Shift extension is forgotten.
// Observers hear only of a real change.
void FakeElement::setSelection(TextRange range)
{
    const TextRange next = clamped(range);
    m_anchor = next.location;
    if (next == m_selection)
        return;
    m_selection = next;
    selectionDidChange();
}

void FakeElement::setAttributes(TextRange range, const QMap<QString, QString>& attributes)
{
    // Clamping keeps the loop inside m_attributes, which has no entry past the end of the text.
    const TextRange r = clamped(range);
    for (qint64 i = r.location; i < r.location + r.length; ++i)
        m_attributes[i] = attributes;
}

// A unit outside the text gives an empty map. replace() relies on this when it asks for unit -1 at
// the start of the text.
QMap<QString, QString> FakeElement::attributesAt(qint64 unit) const
{
    return unit >= 0 && unit < m_attributes.size() ? m_attributes.at(unit) : QMap<QString, QString>{};
}

// Replacing {1, 3} of "hello" with "a" gives "hao" and the caret {2, 0}; the attribute list
// shrinks from 5 entries to 3 in step. Unlike setSelection(), this notifies even if the caret ends
// up where it was.
void FakeElement::replace(TextRange range, const QString& text, const QMap<QString, QString>* attributes)
{
    const TextRange r = clamped(range);
    // Typed text takes the look of the text before it, as in any editor.
    const QMap<QString, QString> look = attributes ? *attributes : attributesAt(r.location - 1);
    m_text.replace(r.location, r.length, text);
    m_attributes.remove(r.location, r.length);
    for (qsizetype i = 0; i < text.size(); ++i)
        m_attributes.insert(r.location + i, look);
    m_selection = {r.location + text.size(), 0};
    m_anchor = m_selection.location;
    selectionDidChange();
}

void FakeElement::setManualAccessibilitySupported(bool supported, std::optional<bool> value)
{
    m_manualSupported = supported;
    m_manualValue = value;
}

// The location is clamped first, so `size - location` cannot be negative and the second clamp has
// valid bounds. With 5 units of text {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
TextRange FakeElement::clamped(TextRange range) const
{
    const qint64 size = m_text.size();
    const qint64 location = std::clamp<qint64>(range.location, 0, size);
    return {location, std::clamp<qint64>(range.length, 0, size - location)};
}

// shared_from_this() needs the element to be owned by a shared_ptr already; otherwise it throws.
void FakeElement::selectionDidChange()
{
    if (m_desktop)
        m_desktop->postNotification(shared_from_this(), AXNames::selectedTextChanged);
}

// Covers the writes that change text. setSelectedTextRange() has its own check, so the selection
// of a read-only or paste-only field can still be moved.
bool FakeElement::refusesWrites() const
{
    return !isText() || m_options.readOnly || m_options.pasteOnly || (m_desktop && m_desktop->m_apiDisabled);
}

std::optional<QString> FakeElement::subrole() const
{
    if (isText() && m_options.secure)
        return AXNames::secureTextFieldSubrole.toString();
    return std::nullopt;
}

std::optional<QString> FakeElement::title() const
{
    if (m_kind == Kind::textField)
        return std::nullopt;
    return m_title;
}

std::optional<QString> FakeElement::value() const
{
    // Password fields never give their text away.
    if (!isText() || !m_options.exposesValue || m_options.secure)
        return std::nullopt;
    return m_text;
}

std::optional<TextRange> FakeElement::selectedTextRange() const
{
    if (!isText() || !m_options.exposesSelectedRange)
        return std::nullopt;
    return m_selection;
}

std::optional<qint64> FakeElement::numberOfCharacters() const
{
    if (!isText() || !m_options.exposesCharacterCount)
        return std::nullopt;
    return m_text.size();
}

std::optional<QString> FakeElement::selectedText() const
{
    if (!isText() || !m_options.exposesSelectedText || m_options.secure)
        return std::nullopt;
    return m_text.mid(m_selection.location, m_selection.length);
}

std::optional<QString> FakeElement::stringForRange(TextRange range) const
{
    if (!isText() || !m_options.exposesStringForRange || m_options.secure)
        return std::nullopt;
    // A range running past the end gives the text up to the end, as most toolkits do.
    if (range.location < 0 || range.length < 0 || range.location > m_text.size())
        return std::nullopt;
    // A location equal to the text length passes the check above and gives an empty string, not
    // nullopt.
    return m_text.mid(range.location, range.length);
}

// The attributes of the first unit stand for the whole range, even where later units differ. A
// range or field that stringForRange() refuses is refused here too.
std::optional<AttributedText> FakeElement::attributedStringForRange(TextRange range) const
{
    const auto plain = stringForRange(range);
    if (!plain)
        return std::nullopt;
    return AttributedText{*plain, attributesAt(range.location)};
}

// Gives null once the focused element has been destroyed, since the application holds it only
// weakly.
AXElementRef FakeElement::focusedUIElement() const
{
    if (m_kind != Kind::application)
        return nullptr;
    return m_focused.lock();
}

AXElementRef FakeElement::focusedWindow() const
{
    if (m_kind != Kind::application)
        return nullptr;
    return m_focusedWindow.lock();
}

// The read is counted even when it fails. A supported switch without a value reports success
// together with nullopt, so callers need `error` to tell the two cases apart.
std::optional<bool> FakeElement::manualAccessibility(qint32* error) const
{
    ++m_manualReads;
    if (!m_manualSupported) {
        if (error)
            *error = AXError::attributeUnsupported;
        return std::nullopt;
    }
    if (error)
        *error = AXError::success;
    return m_manualValue;
}

qint32 FakeElement::setManualAccessibility(bool on)
{
    ++m_manualWrites;
    if (!m_manualSupported)
        return AXError::attributeUnsupported;
    m_manualValue = on;
    return AXError::success;
}

qint32 FakeElement::setValue(const QString& text)
{
    if (refusesWrites())
        return AXError::cannotComplete;
    // Success is reported with the text unchanged, so a caller notices only by reading the value
    // back.
    if (m_options.ignoresWritesSilently)
        return AXError::success;
    replace({0, m_text.size()}, text);
    return AXError::success;
}

qint32 FakeElement::setSelectedTextRange(TextRange range)
{
    if (!isText() || !m_options.exposesSelectedRange || (m_desktop && m_desktop->m_apiDisabled))
        return AXError::cannotComplete;
    if (m_options.ignoresWritesSilently)
        return AXError::success;
    setSelection(range);
    return AXError::success;
}

qint32 FakeElement::setSelectedText(const QString& text)
{
    if (refusesWrites())
        return AXError::cannotComplete;
    if (m_options.ignoresWritesSilently)
        return AXError::success;
    replace(m_selection, text);
    return AXError::success;
}

QString FakeElement::role() const
{
    if (m_onRoleRead)
        m_onRoleRead();
    return m_role;
}

void FakeElement::setScrollBars(const FakeElementRef& vertical, const FakeElementRef& horizontal)
{
    m_verticalBar = vertical;
    m_horizontalBar = horizontal;
}

void FakeElement::setNumberValue(std::optional<double> value, bool settable)
{
    m_number = value;
    m_numberSettable = settable;
}

// An element without children gives an empty list, never nullopt.
std::optional<QList<AXElementRef>> FakeElement::childElements() const
{
    QList<AXElementRef> list;
    for (const FakeElementRef& child : m_children)
        list.append(child);
    return list;
}

std::optional<QPointF> FakeElement::position() const
{
    return m_frame ? std::optional(m_frame->topLeft()) : std::nullopt;
}

std::optional<QSizeF> FakeElement::size() const
{
    return m_frame ? std::optional(m_frame->size()) : std::nullopt;
}

// Without a number the answer is nullopt; false means that there is a number but it refuses
// writes.
std::optional<bool> FakeElement::isValueSettable() const
{
    return m_number ? std::optional(m_numberSettable) : std::nullopt;
}

// A call with a single double picks this overload, which fails until the overload with `settable`
// has given the element a number. Only accepted writes are counted, not that setup.
qint32 FakeElement::setNumberValue(double value)
{
    if (!m_number || !m_numberSettable)
        return AXError::cannotComplete;
    m_number = value;
    ++m_numberWrites;
    return AXError::success;
}
