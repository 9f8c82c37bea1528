#include "app/ownwindowplacement.h"

#include "app/windowroom.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

std::optional<OwnWindowPlacement::Floating>& installed()
{
    static std::optional<OwnWindowPlacement::Floating> floating;
    return floating;
}

// The decoration last seen on a window of ours: the estimate for a window not yet framed.
std::optional<QMargins>& lastDecoration()
{
    static std::optional<QMargins> margins;
    return margins;
}

// A title bar and borders, at least what the common window managers' themes draw.
constexpr QMargins assumedDecoration(8, 36, 8, 8);

// Once the window manager has framed the window, gives the frame the place it was meant to
// have: the estimate of the decoration may have been off.
class FrameCorrection : public QObject
{
public:
    FrameCorrection(QWidget* window, const QRect& frame) : QObject(window), m_window(window), m_frame(frame)
    {
        // The latest placement is the one that counts.
        for (QObject* earlier : window->findChildren<QObject*>(name(), Qt::FindDirectChildrenOnly))
            if (earlier != this)
                delete earlier;
        setObjectName(name());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any of these may be the first to come after the window manager framed the window.
        const auto type = event->type();
        if (watched == m_window
            && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint || type == QEvent::WindowActivate)) {
            const QMargins margins = m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
            if (!margins.isNull()) {
                lastDecoration() = margins;
                QRect client = m_frame.marginsRemoved(margins);
                client.setSize(client.size().expandedTo(m_window->minimumSize()));
                m_window->removeEventFilter(this);
                deleteLater();
                if (m_window->geometry() != client)
                    m_window->setGeometry(client);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString name() { return QStringLiteral("murnavel.frameCorrection"); }

    QPointer<QWidget> m_window;
    QRect m_frame;
};

} // namespace

void OwnWindowPlacement::install(Floating floating)
{
    installed() = std::move(floating);
}

void OwnWindowPlacement::uninstall()
{
    installed().reset();
}

QMargins OwnWindowPlacement::decoration(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow* handle = window->windowHandle())
        if (const QMargins margins = handle->frameMargins(); !margins.isNull())
            return margins;
    // Only a window manager on X frames windows.
    if (QGuiApplication::platformName() != u"xcb")
        return {};
    return lastDecoration().value_or(assumedDecoration);
}

QRect OwnWindowPlacement::place(QWidget* window, const Request& request)
{
    // The platform window, so that a platform that knows its decoration before showing says so.
    window->winId();
    const QMargins margins = decoration(window);
    const QSize preferred = request.preferred.grownBy(margins);
    const QSize minimum = request.minimum.grownBy(margins);
    QScreen* screen = nullptr;
    if (request.centre)
        screen = QGuiApplication::screenAt(*request.centre);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), preferred);
    const QPoint centre = request.centre.value_or(area.center());

    const auto& floating = installed();
    const auto obstacles = [&] {
        QList<QRect> frames = floating && floating->frames ? floating->frames() : QList<QRect>();
        if (request.ignore)
            frames.removeAll(request.ignore->frameGeometry());
        return frames;
    };
    std::optional<QRect> frame = WindowRoom::place(area, obstacles(), preferred, minimum, centre);
    if (!frame && request.mayMoveKeyboard && floating && floating->keyboardFrame && floating->moveKeyboard) {
        if (const std::optional<QRect> keyboard = floating->keyboardFrame()) {
            const QRect aside = WindowRoom::asideFrame(area, *keyboard);
            if (aside != *keyboard) {
                floating->moveKeyboard(aside);
                frame = WindowRoom::place(area, obstacles(), preferred, minimum, centre);
            }
        }
    }
    if (!frame) {
        // No room beside our floating windows even so: at least wholly inside the work area.
        const QSize size = preferred.expandedTo(minimum).boundedTo(area.size());
        QRect inside(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
        inside.moveLeft(std::clamp(inside.left(), area.left(), area.right() - inside.width() + 1));
        inside.moveTop(std::clamp(inside.top(), area.top(), area.bottom() - inside.height() + 1));
        frame = inside;
    }
    // The client's rectangle inside the frame (an estimated decoration errs on the large side,
    // so the real frame lies within the chosen one).
    QRect client = frame->marginsRemoved(margins);
    client.setSize(client.size().expandedTo(window->minimumSize()));
    window->setGeometry(client);
    const bool framed = window->windowHandle() && !window->windowHandle()->frameMargins().isNull();
    if (!framed && !margins.isNull())
        new FrameCorrection(window, *frame);
    return *frame;
}
