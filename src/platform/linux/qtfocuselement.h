#pragma once

#include "platform/accessibility.h"

#include <QPointer>

// The focused field of one of our own windows, answered in this process from Qt's focus object.
// Asking our own accessibility tree over the bus would wait on the very thread that serves it.
class QtFocusElement : public AXElement
{
public:
    // The focus object of our focused window; null when none of our windows has the focus.
    [[nodiscard]] static AXElementRef current();

    explicit QtFocusElement(QObject* focus) : m_focus(focus) {}

    [[nodiscard]] std::optional<qint32> processID() const override;
    [[nodiscard]] QString role() const override;
    [[nodiscard]] std::optional<QString> subrole() const override;
    [[nodiscard]] std::optional<QString> title() const override { return std::nullopt; }
    [[nodiscard]] std::optional<bool> knownIsSecure() const override { return isSecure(); }

    [[nodiscard]] std::optional<QString> value() const override;
    [[nodiscard]] std::optional<TextRange> selectedTextRange() const override;
    [[nodiscard]] std::optional<qint64> numberOfCharacters() const override;
    [[nodiscard]] std::optional<QString> selectedText() const override;
    [[nodiscard]] std::optional<QString> stringForRange(TextRange range) const override;
    [[nodiscard]] std::optional<AttributedText> attributedStringForRange(TextRange range) const override;

    [[nodiscard]] AXElementRef parent() const override { return nullptr; }
    [[nodiscard]] AXElementRef focusedUIElement() const override { return nullptr; }
    [[nodiscard]] AXElementRef focusedWindow() const override { return nullptr; }
    [[nodiscard]] std::optional<bool> manualAccessibility(qint32* error) const override;
    qint32 setManualAccessibility(bool) override { return AXError::attributeUnsupported; }

    // Our own fields are written by our own code paths, never through this layer.
    qint32 setValue(const QString&) override { return AXError::attributeUnsupported; }
    qint32 setSelectedTextRange(TextRange) override { return AXError::attributeUnsupported; }
    qint32 setSelectedText(const QString&) override { return AXError::attributeUnsupported; }

    [[nodiscard]] bool isSameElement(const AXElement& other) const override;

private:
    [[nodiscard]] bool isText() const;
    [[nodiscard]] bool isSecure() const;
    [[nodiscard]] QVariant query(Qt::InputMethodQuery what) const;

    QPointer<QObject> m_focus;
};
