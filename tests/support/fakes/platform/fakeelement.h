#pragma once

#include "platform/accessibility.h"

#include <QList>
#include <QRectF>

#include <functional>

#include <memory>

class FakeDesktop;
class FakeElement;
using FakeElementRef = std::shared_ptr<FakeElement>;

// One element of the fake desktop: an application, a window, a group or a text field. A text
// field really holds its text, selection and per-unit attributes, so tests see what a user would.
class FakeElement : public AXElement, public std::enable_shared_from_this<FakeElement>
{
public:
    enum class Kind { application, window, group, textField };

    // How a text field behaves; the defaults are a well-behaved single-line field.
    struct FieldOptions
    {
        bool multiLine = false;
        bool secure = false;
        bool readOnly = false;
        // Takes text only by paste or typing: accessibility writes fail.
        bool pasteOnly = false;
        // Reports accessibility writes as done without changing anything.
        bool ignoresWritesSilently = false;
        // Does not take pasted text (an application that drops Command-V).
        bool ignoresPaste = false;
        // Takes pasted text only once the event loop turns, as on X11, where the clipboard is
        // handed over by the owner's event loop.
        bool pastesOnNextTurn = false;
        bool exposesValue = true;
        bool exposesSelectedRange = true;
        bool exposesCharacterCount = true;
        bool exposesStringForRange = true;
        bool exposesSelectedText = true;
    };

    FakeElement(FakeDesktop* desktop, Kind kind, qint32 processID, QString role);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] FakeElementRef fakeParent() const { return m_parent.lock(); }
    [[nodiscard]] const QList<FakeElementRef>& children() const { return m_children; }
    [[nodiscard]] FieldOptions& options() { return m_options; }

    // What the user sees in a text field.
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] TextRange selection() const { return m_selection; }
    void setText(const QString& text, std::optional<TextRange> selection = std::nullopt);
    void setSelection(TextRange range);
    void setTitle(const QString& title) { m_title = title; }
    // The label the element reports ("AXDescription"); none by default.
    void setDescription(std::optional<QString> description) { m_description = std::move(description); }
    // The web classes the element reports; none by default.
    void setDOMClassList(std::optional<QStringList> classes) { m_domClasses = std::move(classes); }
    // Gives the units of `range` these text attributes.
    void setAttributes(TextRange range, const QMap<QString, QString>& attributes);
    [[nodiscard]] QMap<QString, QString> attributesAt(qint64 unit) const;

    // Editing as the field itself does it: replaces `range` and puts the caret after the text.
    void replace(TextRange range, const QString& text, const QMap<QString, QString>* attributes = nullptr);

    // The web accessibility switch: unsupported (reads fail) unless made supported.
    void setManualAccessibilitySupported(bool supported, std::optional<bool> value = std::nullopt);
    [[nodiscard]] int manualAccessibilityReads() const { return m_manualReads; }
    [[nodiscard]] int manualAccessibilityWrites() const { return m_manualWrites; }

    // Scrolling: a frame, the bars of a scroll area, a bar's value and whether it takes writes.
    void setFrame(const QRectF& frame) { m_frame = frame; }
    void setScrollBars(const FakeElementRef& vertical, const FakeElementRef& horizontal = nullptr);
    void setNumberValue(std::optional<double> value, bool settable = true);
    // Runs before each read of the element's role (a slow application, for time budgets).
    void setOnRoleRead(std::function<void()> hook) { m_onRoleRead = std::move(hook); }
    [[nodiscard]] int numberWrites() const { return m_numberWrites; }

    // AXElement
    [[nodiscard]] std::optional<qint32> processID() const override { return m_processID; }
    [[nodiscard]] QString role() const override;
    [[nodiscard]] std::optional<QString> subrole() const override;
    [[nodiscard]] std::optional<QString> title() const override;
    [[nodiscard]] std::optional<QString> value() const override;
    [[nodiscard]] std::optional<TextRange> selectedTextRange() const override;
    [[nodiscard]] std::optional<qint64> numberOfCharacters() const override;
    [[nodiscard]] std::optional<QString> selectedText() const override;
    [[nodiscard]] std::optional<QString> stringForRange(TextRange range) const override;
    [[nodiscard]] std::optional<AttributedText> attributedStringForRange(TextRange range) const override;
    [[nodiscard]] std::optional<QString> description() const override { return m_description; }
    [[nodiscard]] std::optional<QStringList> domClassList() const override { return m_domClasses; }
    [[nodiscard]] AXElementRef parent() const override { return m_parent.lock(); }
    [[nodiscard]] AXElementRef focusedUIElement() const override;
    [[nodiscard]] AXElementRef focusedWindow() const override;
    [[nodiscard]] std::optional<bool> manualAccessibility(qint32* error) const override;
    qint32 setManualAccessibility(bool on) override;
    qint32 setValue(const QString& text) override;
    qint32 setSelectedTextRange(TextRange range) override;
    qint32 setSelectedText(const QString& text) override;
    [[nodiscard]] bool isSameElement(const AXElement& other) const override { return &other == this; }
    [[nodiscard]] std::optional<QList<AXElementRef>> childElements() const override;
    [[nodiscard]] std::optional<QPointF> position() const override;
    [[nodiscard]] std::optional<QSizeF> size() const override;
    [[nodiscard]] AXElementRef verticalScrollBar() const override { return m_verticalBar.lock(); }
    [[nodiscard]] AXElementRef horizontalScrollBar() const override { return m_horizontalBar.lock(); }
    [[nodiscard]] std::optional<double> numberValue() const override { return m_number; }
    [[nodiscard]] std::optional<bool> isValueSettable() const override;
    qint32 setNumberValue(double value) override;

private:
    friend class FakeDesktop;

    [[nodiscard]] bool isText() const { return m_kind == Kind::textField; }
    [[nodiscard]] bool refusesWrites() const;
    [[nodiscard]] TextRange clamped(TextRange range) const;
    void selectionDidChange();

    FakeDesktop* m_desktop;
    Kind m_kind;
    qint32 m_processID;
    QString m_role;
    QString m_title;
    std::optional<QString> m_description;
    std::optional<QStringList> m_domClasses;
    std::weak_ptr<FakeElement> m_parent;
    QList<FakeElementRef> m_children;
    FieldOptions m_options;
    QString m_text;
    TextRange m_selection;
    qint64 m_anchor = 0;   // the fixed end of a selection extended with Shift and arrows
    QList<QMap<QString, QString>> m_attributes;   // one entry per UTF-16 unit
    std::weak_ptr<FakeElement> m_focused;         // of an application
    std::weak_ptr<FakeElement> m_focusedWindow;   // of an application
    std::optional<QRectF> m_frame;
    std::weak_ptr<FakeElement> m_verticalBar;
    std::weak_ptr<FakeElement> m_horizontalBar;
    std::optional<double> m_number;
    bool m_numberSettable = false;
    int m_numberWrites = 0;
    std::function<void()> m_onRoleRead;
    bool m_manualSupported = false;
    std::optional<bool> m_manualValue;
    mutable int m_manualReads = 0;
    int m_manualWrites = 0;
};
