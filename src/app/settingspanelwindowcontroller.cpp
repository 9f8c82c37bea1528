/*
 * Shows one reusable settings panel over an anchor window and hides it again on Escape, on its
 * close button, on a click into the anchor or when the anchor closes. show() hands the page to the
 * coordinator, sizes and places the panel, parents it to the anchor, and only then makes it
 * visible and starts watching clicks. One eventFilter() serves the panel, the anchor and, while
 * the panel is open, the whole application; its paths for hiding the panel meet in dismiss().
 */
#include "app/settingspanelwindowcontroller.h"

#include "app/appicon.h"
#include "app/ownwindowplacement.h"
#include "app/settingswindowcoordinator.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The panel's window: Escape dismisses it.
class SettingsPanelWindow : public QWidget
{
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Qt offers a key to the focused child first, so a field that accepts Escape keeps it and
        // the panel stays open.
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

// A visible anchor of at least 800 x 500 gives a panel in proportion: 1200 x 800 becomes 1056 x
// 688, centred on the anchor's frame. At the threshold the result is 704 x 430, still above the
// 640 x 360 minimum. A smaller anchor, say 720 x 360, gives the default 1040 x 720 on the anchor's
// screen. With no visible anchor, or no screen known for a small one, the main screen is used.
SettingsPanelWindowController::Placement SettingsPanelWindowController::placement(std::optional<QRect> anchorContent,
                                                                                  std::optional<QRect> anchorFrame,
                                                                                  std::optional<QRect> anchorScreen,
                                                                                  std::optional<QRect> mainScreen)
{
    if (anchorContent && anchorFrame) {
        if (anchorContent->width() >= 800 && anchorContent->height() >= 500)
            return {QSize(int(anchorContent->width() * 0.88), int(anchorContent->height() * 0.86)), *anchorFrame};
        if (anchorScreen)
            return {defaultContentSize, *anchorScreen};
    }
    return {defaultContentSize, mainScreen};
}

SettingsPanelWindowController::SettingsPanelWindowController(
    std::function<QWidget*(SettingsWindowCoordinator&)> makeContent, QObject* parent)
    : QObject(parent), m_coordinator(new SettingsWindowCoordinator(this))
{
    auto* window = new SettingsPanelWindow;
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                           | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("murnavel.settingsPanel"));
    window->setWindowTitle(QStringLiteral("Murnavel Settings"));
    window->setAccessibleName(QStringLiteral("Murnavel Settings"));
    window->setWindowIcon(AppIcon::icon());
    window->setMinimumSize(minimumContentSize);
    window->resize(defaultContentSize);
    window->installEventFilter(this);
    window->onEscape = [self = QPointer<SettingsPanelWindowController>(this)] {
        if (self)
            self->dismiss();
    };
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (makeContent)
        if (QWidget* content = makeContent(*m_coordinator))
            layout->addWidget(content);
    m_window = window;
    // Starts the grace period at construction, so the value is meaningful even if no activation
    // signal arrives before the first click.
    m_lastActivation = platform::service<Clock>().monotonic();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_lastActivation = platform::service<Clock>().monotonic();
    });
}

SettingsPanelWindowController::~SettingsPanelWindowController()
{
    setClickMonitor(false);
    // Once attached, the panel is a child of the anchor and may already have been deleted with it.
    // The QPointer is then null and this delete does nothing.
    delete m_window;
}

void SettingsPanelWindowController::show(const std::optional<QString>& category, QWidget* centredOver)
{
    // Without a category the coordinator is left alone, so a request the view has not yet taken
    // stays pending.
    if (category)
        m_coordinator->setPendingCategory(category);
    applyFixedSizeAndCenter(centredOver);
    attach(centredOver);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    setClickMonitor(true);
}

void SettingsPanelWindowController::applyFixedSizeAndCenter(QWidget* anchor)
{
    if (!m_window)
        return;
    // A hidden anchor gives no geometry for placement, though attach() still parents the panel to
    // it.
    const bool visible = anchor && anchor->isVisible();
    std::optional<QRect> content, frame, anchorScreen, mainScreen;
    if (visible) {
        content = anchor->geometry();
        frame = anchor->frameGeometry();
        if (QScreen* screen = anchor->screen())
            anchorScreen = screen->availableGeometry();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        mainScreen = screen->availableGeometry();
    const Placement place = placement(content, frame, anchorScreen, mainScreen);
    OwnWindowPlacement::place(m_window, {place.size, minimumContentSize,
                                         place.centredOn ? std::optional<QPoint>(place.centredOn->center()) : std::nullopt});
}

void SettingsPanelWindowController::attach(QWidget* anchor)
{
    if (!m_window || !anchor)
        return;
    // An earlier anchor keeps its filter, but eventFilter() compares with m_anchor and so ignores
    // that window's close.
    if (anchor != m_anchor) {
        m_anchor = anchor;
        m_anchor->installEventFilter(this);
    }
    if (m_window->parentWidget() != anchor) {
        // A window parented to the hub stays above it (transient for it) and goes with it.
        const QRect geometry = m_window->geometry();
        // The flags must be passed again, or the panel would become an ordinary child widget
        // inside the anchor. Reparenting also hides the window and can lose its position, hence
        // the saved geometry and the need for show() to call this before m_window->show().
        m_window->setParent(anchor, m_window->windowFlags());
        m_window->setGeometry(geometry);
    }
}

void SettingsPanelWindowController::dismiss()
{
    // One click can queue several dismissals, since Qt offers an unaccepted press to each parent
    // widget in turn. Those after the first end here and do not raise the anchor again.
    if (!m_window || !m_window->isVisible())
        return;
    m_window->hide();
    if (m_anchor) {
        m_anchor->raise();
        m_anchor->activateWindow();
    }
    setClickMonitor(false);
}

void SettingsPanelWindowController::setClickMonitor(bool on)
{
    if (on == m_clickMonitor)
        return;
    m_clickMonitor = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool SettingsPanelWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the event from the widget, and ignoring it makes QWidget::close() count
    // as refused, so dismiss() alone does the hiding.
    if (event->type() == QEvent::Close && watched == m_window) {
        // The close button hides the window as Escape does; the next show reuses it.
        event->ignore();
        dismiss();
        return true;
    }
    if (event->type() == QEvent::Close && watched == m_anchor) {
        dismiss();
        // Only the panel is dismissed; the anchor still receives its own close event.
        return false;
    }
    if (m_clickMonitor && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        const bool button = mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton;
        // Only presses in the anchor's own window count, so clicks inside the panel leave it open.
        // The grace limit is inclusive: 250 ms after activation the click is ignored, at exactly
        // 400 ms it dismisses the panel.
        if (button && m_window && m_window->isVisible() && m_anchor && widget->window() == m_anchor
            && platform::service<Clock>().monotonic() - m_lastActivation >= activationClickGrace) {
            // Passed on unchanged; the dismissal follows the click.
            QMetaObject::invokeMethod(this, &SettingsPanelWindowController::dismiss, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
