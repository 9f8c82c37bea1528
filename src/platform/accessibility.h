#pragma once

#include <QMap>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The accessibility layer through which the system reads and writes the focused text field of
// another application. Attribute and notification names follow the accessibility vocabulary the
// rest of the system speaks ("AXValue", "AXSelectedTextChanged"); each implementation maps them
// onto its own toolkit (the fake desktop, AT-SPI 2 on Linux).
//
// Every range is counted in UTF-16 code units, whatever the toolkit counts in.
// Reads that fail give no value; writes return an error code (AXError::success when done).

namespace AXError {
inline constexpr qint32 success = 0;
inline constexpr qint32 failure = -25200;
inline constexpr qint32 illegalArgument = -25201;
inline constexpr qint32 invalidElement = -25202;
inline constexpr qint32 cannotComplete = -25204;
inline constexpr qint32 attributeUnsupported = -25205;
inline constexpr qint32 notImplemented = -25208;
inline constexpr qint32 apiDisabled = -25211;
inline constexpr qint32 noValue = -25212;
} // namespace AXError

namespace AXNames {
inline constexpr QStringView focusedUIElementChanged = u"AXFocusedUIElementChanged";
inline constexpr QStringView selectedTextChanged = u"AXSelectedTextChanged";
inline constexpr QStringView secureTextFieldSubrole = u"AXSecureTextField";
// Keys of text attributes that must not travel with pasted text.
inline constexpr QStringView linkAttribute = u"AXLink";
inline constexpr QStringView attachmentAttribute = u"AXAttachment";
} // namespace AXNames

struct TextRange
{
    qint64 location = 0;
    qint64 length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// An element's whole text and its selection (the caret when the length is 0), read together.
struct TextSnapshot
{
    QString text;
    TextRange selection;
};

// A piece of text with the attributes (font, colour, ...) of its first character.
struct AttributedText
{
    QString text;
    QMap<QString, QString> attributes;
};

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;

// One element of another application's accessibility tree: an application, a window, a group or
// a text field. Calls are synchronous requests to the owning process; implementations bound
// them with a short time-out so that a hung application cannot stall the caller.
class AXElement
{
public:
    virtual ~AXElement() = default;

    [[nodiscard]] virtual std::optional<qint32> processID() const = 0;
    // "AXRole" and "AXSubrole"; a password field has the subrole "AXSecureTextField".
    [[nodiscard]] virtual QString role() const = 0;
    [[nodiscard]] virtual std::optional<QString> subrole() const = 0;
    [[nodiscard]] virtual std::optional<QString> title() const = 0;

    // Text attributes. "AXValue" counts only when it is text.
    [[nodiscard]] virtual std::optional<QString> value() const = 0;
    [[nodiscard]] virtual std::optional<TextRange> selectedTextRange() const = 0;
    [[nodiscard]] virtual std::optional<qint64> numberOfCharacters() const = 0;
    [[nodiscard]] virtual std::optional<QString> selectedText() const = 0;
    // Parameterized reads ("AXStringForRange", "AXAttributedStringForRange").
    [[nodiscard]] virtual std::optional<QString> stringForRange(TextRange range) const = 0;
    [[nodiscard]] virtual std::optional<AttributedText> attributedStringForRange(TextRange range) const = 0;

    // The whole text and the selection without waiting on the owning process: `done` runs on
    // the calling thread once both are in, at once where reads cannot wait. No value when the
    // read failed or the element is a password field.
    virtual void readTextSnapshot(std::function<void(std::optional<TextSnapshot>)> done) const
    {
        const auto text = subrole() == AXNames::secureTextFieldSubrole ? std::nullopt : value();
        if (!text) {
            done(std::nullopt);
            return;
        }
        done(TextSnapshot{*text, selectedTextRange().value_or(TextRange{text->size(), 0})});
    }

    // Whether the element is a password field, from what is known without waiting on its
    // application; none while the answer is still being asked for (in the background).
    [[nodiscard]] virtual std::optional<bool> knownIsSecure() const
    {
        return subrole() == AXNames::secureTextFieldSubrole.toString();
    }

    // Whether a blocking question now would be answered at once: the application has not let a
    // question of ours wait and was heard from lately.
    [[nodiscard]] virtual bool answersPromptly() const { return true; }

    // "AXDescription": the label an element carries, such as a web page's aria-label ("Message
    // Body" on a web mail compose body); none when it has none or the read failed.
    [[nodiscard]] virtual std::optional<QString> description() const { return std::nullopt; }

    // "AXDOMClassList": the web classes of an element of a web page or a web-based application;
    // none when the element has no class list.
    [[nodiscard]] virtual std::optional<QStringList> domClassList() const { return std::nullopt; }

    // "AXParent", "AXFocusedUIElement" (of an application), "AXFocusedWindow".
    [[nodiscard]] virtual AXElementRef parent() const = 0;
    [[nodiscard]] virtual AXElementRef focusedUIElement() const = 0;
    [[nodiscard]] virtual AXElementRef focusedWindow() const = 0;

    // "AXManualAccessibility": switches on the accessibility tree of web-based applications.
    // `error` tells a failed read from a read that succeeded without a value.
    [[nodiscard]] virtual std::optional<bool> manualAccessibility(qint32* error) const = 0;
    virtual qint32 setManualAccessibility(bool on) = 0;

    // The scrolling side of an element (scroll areas and their bars). Roles: "AXScrollArea",
    // "AXScrollBar". Each read gives no value on failure or when the element has none.
    // "AXChildren", in order.
    [[nodiscard]] virtual std::optional<QList<AXElementRef>> childElements() const { return std::nullopt; }
    // "AXPosition" (global screen coordinates, y down) and "AXSize".
    [[nodiscard]] virtual std::optional<QPointF> position() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QSizeF> size() const { return std::nullopt; }
    // "AXVerticalScrollBar" and "AXHorizontalScrollBar" of a scroll area.
    [[nodiscard]] virtual AXElementRef verticalScrollBar() const { return nullptr; }
    [[nodiscard]] virtual AXElementRef horizontalScrollBar() const { return nullptr; }
    // "AXValue" when it is a number: a scroll bar's position from 0 (top, left) to 1.
    [[nodiscard]] virtual std::optional<double> numberValue() const { return std::nullopt; }
    // Whether "AXValue" can be set; none when the question itself failed.
    [[nodiscard]] virtual std::optional<bool> isValueSettable() const { return std::nullopt; }
    virtual qint32 setNumberValue(double) { return AXError::attributeUnsupported; }

    virtual qint32 setValue(const QString& text) = 0;
    virtual qint32 setSelectedTextRange(TextRange range) = 0;
    // Replaces the selection (or inserts at the caret) with `text`.
    virtual qint32 setSelectedText(const QString& text) = 0;

    // Whether both refer to the same element of the same application.
    [[nodiscard]] virtual bool isSameElement(const AXElement& other) const = 0;
};

// Watches one application's accessibility notifications. Dropping the observer ends them all.
class AXObserver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AXObserver() override = default;

    // Registers `name` on `element`; registering the same pair twice keeps one registration.
    virtual qint32 addNotification(const AXElementRef& element, QStringView name) = 0;
    virtual qint32 removeNotification(const AXElementRef& element, QStringView name) = 0;

Q_SIGNALS:
    void notificationPosted(const QString& name);
};

// The system-wide side of the accessibility layer.
class Accessibility
{
public:
    virtual ~Accessibility() = default;

    // Whether the system lets this process use the accessibility layer (no prompt). Never
    // waits: where the system answers later, false until it has (observeTrust hears it).
    [[nodiscard]] virtual bool isProcessTrusted() const = 0;
    // Whether the system has answered at all. A first answer that comes after the launch still
    // tells the state found at launch, not a grant made since.
    [[nodiscard]] virtual bool isTrustAnswered() const { return true; }
    // Asks for the grant the way the platform does (a prompt on some systems, switching the
    // accessibility bus on on Linux) and reports the trust afterwards.
    virtual bool requestTrustWithPrompt() = 0;
    // The same request without waiting for its outcome, for paths that must not block (the
    // launch before the first paint); the outcome reaches the trust observers.
    virtual void requestTrust() { (void)requestTrustWithPrompt(); }
    // Calls `onChange` on `context`'s thread whenever the trust changes, while `context`
    // lives. Platforms whose answer never comes later may leave it out.
    virtual void observeTrust(QObject* context, std::function<void(bool)> onChange)
    {
        (void)context;
        (void)onChange;
    }

    [[nodiscard]] virtual qint32 ownProcessID() const = 0;
    // Every question to an element is a round trip to its application (seldom under a
    // millisecond, at times far longer), so paths that must not wait ask the last answer.
    [[nodiscard]] virtual bool readsAreRoundTrips() const { return false; }

    // "AXFocusedApplication" and "AXFocusedUIElement" of the system-wide element. `error`, when
    // given, receives the failure code (AXError::apiDisabled when the layer is switched off).
    [[nodiscard]] virtual AXElementRef focusedApplication(qint32* error = nullptr) = 0;
    [[nodiscard]] virtual AXElementRef systemWideFocusedElement(qint32* error = nullptr) = 0;
    // The focused element as far as it is known without waiting on any application: what the
    // focus events told, or our own focused field. Where that is nothing yet, a search is made
    // later, off the caller's path.
    [[nodiscard]] virtual AXElementRef knownFocusedElement() { return systemWideFocusedElement(); }
    // The element that last had the focus in that application, as far as it is known without
    // waiting on it: what its focus events told, kept while another application is in front
    // (the application's own focus stays there). Null when nothing is known.
    [[nodiscard]] virtual AXElementRef lastKnownFocusedElement(qint32 processID)
    {
        const AXElementRef application = applicationElement(processID);
        return application ? application->focusedUIElement() : nullptr;
    }
    // The application element of a process; null when the process has none.
    [[nodiscard]] virtual AXElementRef applicationElement(qint32 processID) = 0;

    [[nodiscard]] virtual std::unique_ptr<AXObserver> createObserver(qint32 processID) = 0;

    // Removes this application's grant so that the user can give it again, then calls `onExit`
    // (on any thread). Returns false, calling nothing, when the platform cannot do that.
    virtual bool launchAuthorizationReset(const QString& bundleIdentifier, std::function<void()> onExit) = 0;
};
