#pragma once

#include "keyboard/keyface.h"
#include "keyboard/keyrepeater.h"
#include "settings/designtokens.h"
#include "settings/keyboardkey.h"
#include "settings/themepreset.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class KeyboardSession;
class KeyboardLayoutProvider;
class HoverAnimator;
class KeyboardPanelView;

// One key of the on-screen keyboard. It draws its face from the session's latches and layers
// and calls its tap action on a press, on a dwell and while a repeating key is held; it never
// types itself and never takes keyboard focus.
class KeyView : public QWidget
{
    Q_OBJECT
public:
    KeyView(KeyboardSession& session, KeyboardKey key, int rowIndex, int columnIndex, std::function<void()> onTap,
            QWidget* parent = nullptr);
    ~KeyView() override;

    [[nodiscard]] const KeyboardKey& key() const { return m_key; }
    [[nodiscard]] int rowIndex() const { return m_rowIndex; }
    [[nodiscard]] int columnIndex() const { return m_columnIndex; }

    void setPanelScale(double scale);
    // The layout whose function-layer twins the face shows; owned by the grid.
    void setLayout(const KeyboardLayoutProvider* layout);
    void setRepeaterFactory(const KeyRepeaterFactory& factory);

    // What the face shows and how it is coloured now.
    [[nodiscard]] KeyboardKey displayedKey() const;
    [[nodiscard]] QString displayLabel() const;
    [[nodiscard]] KeyFace::Style faceStyle() const;
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isModifierLocked() const;
    // What a screen reader says for the key now (also its accessible name).
    [[nodiscard]] QString spokenLabel() const;
    // The session's latches or layers changed: repaint and rename.
    void refreshFace();

    // A click: flash, tap, and on a repeating key start the repeat.
    void onKeyPress();
    // A completed dwell: flash and tap, never a repeat.
    Q_INVOKABLE void dwellFire();
    void flashPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] KeyFace::LabelState labelState() const;
    [[nodiscard]] KeyFace::ColourState colourState() const;

    // Everything a face is drawn from.
    struct FaceKey
    {
        QSize size;
        qreal devicePixelRatio = 1;
        double panelScale = 1;
        KeyFace::ColourState colours;
        DesignTokens::ThemePalette palette;
        QString label;
        QString symbol;
        bool locked = false;
        double fontScale = 1;
        KeyboardTypeface typeface = KeyboardTypeface::sfPro;
        friend bool operator==(const FaceKey&, const FaceKey&) = default;
    };
    // The resting or the hovered face (pressed or not, as the key is now), drawn once until
    // what it shows changes.
    [[nodiscard]] FaceKey faceKey() const;
    [[nodiscard]] QPixmap cachedFace(FaceKey key, bool hovered);
    void paintFace(QPainter& p, const FaceKey& face) const;

    KeyboardSession& m_session;
    KeyboardKey m_key;
    int m_rowIndex;
    int m_columnIndex;
    std::function<void()> m_onTap;
    double m_panelScale = 1.0;
    const KeyboardLayoutProvider* m_layout = nullptr;
    KeyRepeaterFactory m_repeaterFactory;
    std::unique_ptr<KeyRepeater> m_repeater;
    void animateHover(bool hovering);

    bool m_pressed = false;
    bool m_hovering = false;
    // 0 ... 1 through the 0.12 s hover transition; follows m_hovering at once under reduce motion.
    HoverAnimator* m_hover = nullptr;
    // The two ends of the hover transition, resting and pressed: a repaint (a press flash, a
    // hover frame, a neighbour's change) copies them rather than laying out shapes and text.
    std::array<std::optional<std::pair<FaceKey, QPixmap>>, 4> m_faces;
    QImage m_mix; // the two faces mixed, for a hover transition's frames
    // The panel whose surface the key draws under itself, found at the first paint.
    QPointer<KeyboardPanelView> m_panel;
};
