#pragma once

#include "settings/dwelltypes.h"

#include <QPainterPath>
#include <QWidget>

class UserPreferences;

// The progress ring at the pointer: a white track and an accent arc from twelve o'clock,
// clockwise, for the progress clamped to 0…1. 62 × 62.
class DwellRingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 62;
    explicit DwellRingView(const UserPreferences& prefs, QWidget* parent = nullptr);
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }
    // The arc's span in degrees (0 to 360).
    [[nodiscard]] double arcDegrees() const;
    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }
    // The band the track and the arc cover in a view of `size`: an annulus, empty in the middle.
    [[nodiscard]] static QPainterPath outline(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UserPreferences& m_prefs;
    double m_progress = 0;
};

// The triangle whose right angle sits in `corner` of `rect` (y downwards).
[[nodiscard]] QPainterPath cornerTriangle(DwellCorner corner, const QRectF& rect);

// The corner indicator: the triangle of its corner filled with accent at 0.2 + 0.8 × progress
// (not clamped) and outlined in white. 36 × 36, centred in the view.
class DwellCornerIndicatorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 36;
    explicit DwellCornerIndicatorView(const UserPreferences& prefs, QWidget* parent = nullptr);
    void setState(DwellCorner corner, double progress);
    [[nodiscard]] double fillOpacity() const { return 0.2 + 0.8 * m_progress; }
    [[nodiscard]] DwellCorner corner() const { return m_corner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const UserPreferences& m_prefs;
    DwellCorner m_corner = DwellCorner::topLeft;
    double m_progress = 0;
};
