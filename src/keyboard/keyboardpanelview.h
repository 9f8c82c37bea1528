#pragma once

#include "keyboard/panelgeometry.h"
#include "keyboard/panelnoticecard.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class KeyboardGridView;
class PredictionRowView;
class QVariantAnimation;
class Timer;

// The floating panels' navigation as the fit needs it: the route stack, whether its last
// route is the panel list, the open panel's grid size and the strip's row count.
struct PanelFitRequest
{
    bool stackEmpty = true;
    bool lastRouteIsList = false;
    std::optional<QSize> currentPanelSize; // columns x rows
    int stripRows = 0;
};

// The root view of the floating keyboard window. It stacks the panel's rows (header bar, dwell
// toolbar, permission notice, AI chip row, error notice, suggestion row, key area), scales
// them from the window size against the 980 x 387 design canvas, dims the panel when the
// pointer stays away, fits the window to a floating custom panel and answers the options
// menu's size request.
class KeyboardPanelView : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardPanelView(KeyboardSession& session, QWidget* parent = nullptr);
    ~KeyboardPanelView() override;

    // Copies the panel's surface under `child`, which then draws everything in its rect itself
    // and is repainted without the panel beneath it.
    void paintSurfaceUnder(QPainter& painter, const QWidget* child) const;

    // Slots of the rows other parts of the keyboard own; each takes ownership of its view.
    void setHeaderBar(QWidget* view);
    void setDwellToolbar(QWidget* view);
    void setAIChipRow(QWidget* view);
    void setKeyArea(QWidget* view); // replaces the plain key grid (the grid with the custom-key strip)

    [[nodiscard]] KeyboardGridView* grid() const { return m_grid; }
    [[nodiscard]] PredictionRowView* predictionRow() const { return m_predictionRow; }
    [[nodiscard]] PanelNoticeCard* permissionNotice() const { return m_permissionCard; }
    [[nodiscard]] PanelNoticeCard* errorNotice() const { return m_errorCard; }
    [[nodiscard]] PermissionNotice shownPermissionNotice() const { return m_shownNotices.permission; }

    [[nodiscard]] PanelGeometry::Scales scales() const;
    [[nodiscard]] double cornerRadius() const;
    [[nodiscard]] QSizeF keyAreaSize() const { return m_keyAreaSize; }
    [[nodiscard]] const std::optional<PanelGeometry::PanelFitState>& panelFit() const { return m_panelFit; }

    // Idle dimming.
    [[nodiscard]] double currentPanelOpacity() const { return m_currentPanelOpacity; }
    [[nodiscard]] double effectivePanelOpacity() const;
    // The opacity the window shows now, part-way through a fade.
    [[nodiscard]] double shownPanelOpacity() const;
    [[nodiscard]] bool isShadowOn() const { return m_shadowOn; }
    [[nodiscard]] bool isDimTimerArmed() const;
    [[nodiscard]] bool isPointerInsidePanel() const { return m_pointerInsidePanel; }
    void setPointerInsidePanel(bool inside);
    void schedulePanelIdleDimIfNeeded();
    void applyPanelDimmed(bool dimmed);
    void wake();

    // The keyboard came back from the puck.
    void keyboardRestoredFromPuck();
    // The options menu's size request; userInfo holds the fraction of 980 points under "scale".
    void setKeyboardSizeScale(const QVariantMap& userInfo);
    // A corner resize ended at `size` (points).
    void cornerResizeEnded(QSizeF size);
    // The floating panels' navigation changed.
    void fitWindow(const PanelFitRequest& request);

    // The window frame in y-up screen coordinates, and the visible frame of its screen.
    [[nodiscard]] QRectF hostFrame() const;
    [[nodiscard]] std::optional<QRectF> hostVisibleFrame() const;

    [[nodiscard]] bool isMicrophonePrimingDismissed() const { return m_microphonePrimingDismissed; }
    [[nodiscard]] int permissionPollsLeft() const { return m_pollsLeft; }

Q_SIGNALS:
    void effectivePanelOpacityChanged(double opacity);
    void shadowChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QWidget* hostWindow() const;
    void setHostFrame(const QRectF& yUp);
    void updateShadow();
    void setCurrentPanelOpacity(double value);
    void applyOpacity();
    void refreshNotices();
    void relayout();
    void startPermissionPoll();
    void pollPermission();
    [[nodiscard]] PanelNoticeCard* makePermissionCard(PermissionNotice notice);
    void copyDiagnostics();

    KeyboardSession& m_session;
    QWidget* m_headerSlot = nullptr;
    QWidget* m_dwellToolbarSlot = nullptr;
    QWidget* m_aiChipSlot = nullptr;
    PanelNoticeCard* m_permissionCard = nullptr;
    PanelNoticeCard* m_errorCard = nullptr;
    PredictionRowView* m_predictionRow = nullptr;
    KeyboardGridView* m_grid = nullptr;
    QWidget* m_keyArea = nullptr;
    NoticeSelection m_shownNotices;
    QString m_shownError;

    double m_currentPanelOpacity = 1.0;
    double m_animatedPanelOpacity = 1.0;
    bool m_pointerInsidePanel = false;
    bool m_shadowOn = true;
    bool m_microphonePrimingDismissed = false;
    QSizeF m_keyAreaSize;
    std::optional<PanelGeometry::PanelFitState> m_panelFit;
    std::unique_ptr<Timer> m_dimTimer;
    std::unique_ptr<Timer> m_pollTimer;
    int m_pollsLeft = 0;
    QPointer<QVariantAnimation> m_fade;
    // The panel's rounded surface as last drawn: the keys copy the part under them (so that a
    // key's hover frame repaints the key alone), the panel copies the rest, and a copy costs far
    // less than filling the rounded shape again.
    struct Surface
    {
        QSize size;
        double devicePixelRatio = 0;
        double radius = 0;
        QColor colour;
        QPixmap pixmap;
    };
    // Drawn again when the panel's size, scale, corner or colour changed since.
    [[nodiscard]] const Surface& surface() const;
    mutable Surface m_surface;
};
