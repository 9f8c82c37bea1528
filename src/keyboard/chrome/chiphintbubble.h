#pragma once

#include "settings/designtokens.h"
#include "settings/themepreset.h"

#include <QWidget>

// The hint bubble of the AI chip row: up to three wrapped lines on a shadowed key-coloured
// card. It takes no clicks.
class ChipHintBubble final : public QWidget
{
    Q_OBJECT
public:
    explicit ChipHintBubble(QWidget* parent = nullptr);

    // Lays the message out `width` wide (scale `s`) and sizes the bubble to it.
    void setContent(const QString& message, double width, double fontSize, double s,
                    const DesignTokens::ThemePalette& theme, KeyboardTypeface typeface);
    [[nodiscard]] const QString& message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont font() const;

    QString m_message;
    double m_fontSize = 17;
    double m_scale = 1;
    DesignTokens::ThemePalette m_theme;
    KeyboardTypeface m_typeface = KeyboardTypeface::sfPro;
    QRectF m_textRect;
    QRectF m_card;
};
