#pragma once

#include "settings/designtokens.h"
#include "settings/keyboardkey.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class ChromeSession;
class HoverAnimator;
class ArrowClusterView;

// One key of the arrow cluster. Object name "arrow-" + key id, its dwell identifier; a click or
// a dwell sends the key through the session's key-tap pipeline once.
class ArrowKeyButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ArrowKeyButton(const KeyboardKey& key, ArrowClusterView& cluster);

    [[nodiscard]] const KeyboardKey& key() const { return m_key; }
    [[nodiscard]] double hoverProgress() const;
    // The border drawn now: scan highlight, then hover, then the theme's idle outline.
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] double borderWidth() const;

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    KeyboardKey m_key;
    ArrowClusterView& m_cluster;
    HoverAnimator* m_hover;
};

// The four arrow keys packed into the one grid cell the layout reserves for them: left and
// right at full height on the sides, up above down in the middle. Switch scanning treats the
// cluster as one item of the grid: while it is highlighted all four keys show the focus border.
class ArrowClusterView final : public QWidget
{
    Q_OBJECT
public:
    ArrowClusterView(ChromeSession& session, int rowIndex, int columnIndex, QWidget* parent = nullptr);

    void setPanelScale(double scale);
    // The key size the grid uses for the cell; the cell's own size when not set.
    void setKeySize(std::optional<QSizeF> size);

    [[nodiscard]] ChromeSession& session() const { return m_session; }
    [[nodiscard]] double panelScale() const { return m_panelScale; }
    [[nodiscard]] QSizeF keySize() const;
    [[nodiscard]] int rowIndex() const { return m_rowIndex; }
    [[nodiscard]] int columnIndex() const { return m_columnIndex; }
    [[nodiscard]] const std::optional<QString>& hoveredArrowID() const { return m_hoveredArrowID; }
    [[nodiscard]] QList<ArrowKeyButton*> keys() const { return m_keys; }

    // Pointer bookkeeping of the keys: a leave clears only its own id.
    void arrowEntered(const QString& id);
    void arrowLeft(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    ChromeSession& m_session;
    int m_rowIndex;
    int m_columnIndex;
    double m_panelScale = 1;
    std::optional<QSizeF> m_keySize;
    std::optional<QString> m_hoveredArrowID;
    QList<ArrowKeyButton*> m_keys; // left, up, down, right
    // What the keys were last painted with besides their size and hover: the theme, the scan
    // highlight and the contrast setting.
    std::optional<std::tuple<DesignTokens::ThemePalette, bool, bool>> m_shownLook;
    std::optional<double> m_shownCorner;   // the dwell corner radius the keys carry
};
