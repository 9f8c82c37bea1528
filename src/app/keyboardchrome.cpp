#include "app/keyboardchrome.h"

#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/arrowclusterview.h"
#include "keyboard/chrome/windowbridges.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "typing/murnavelnotifications.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace {

// The grip's side follows the content scale, never under 7 points.
double gripSize(double contentScale)
{
    return std::max(10 * contentScale, 7.0);
}

// Hands the panel's scales to the chrome views and keeps the resize grip in the panel's
// bottom-right corner. It watches the panel's resize events, which arrive before the panel lays
// out its rows, so the rows are measured at the new scale.
class ChromeScaleFollower final : public QObject
{
public:
    ChromeScaleFollower(KeyboardPanelView* view, AIContextHeaderView* header, AIChipRowView* chips,
                        CornerResizeHandle* grip)
        : QObject(view), m_view(view), m_header(header), m_chips(chips), m_grip(grip)
    {
        view->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const auto [content, chrome] = m_view->scales();
        if (m_header)
            m_header->setPanelScale(content);
        if (m_chips)
            m_chips->setScales(content, chrome);
        for (ArrowClusterView* cluster : m_view->findChildren<ArrowClusterView*>())
            cluster->setPanelScale(content);
        if (m_grip) {
            m_grip->setSize(gripSize(content));
            m_grip->move(m_view->width() - m_grip->width(), m_view->height() - m_grip->height());
            m_grip->raise();
        }
    }

    KeyboardPanelView* m_view;
    QPointer<AIContextHeaderView> m_header;
    QPointer<AIChipRowView> m_chips;
    QPointer<CornerResizeHandle> m_grip;
};

} // namespace

void installKeyboardChrome(KeyboardPanelHost& host, ChromeSession& session)
{
    KeyboardPanelView* view = host.view();

    view->grid()->setArrowClusterFactory([&session](const KeyboardKey&, int row, int column, QWidget* parent) {
        auto* cluster = new ArrowClusterView(session, row, column, parent);
        if (const auto* grid = qobject_cast<KeyboardGridView*>(parent))
            cluster->setPanelScale(grid->panelScale());
        return cluster;
    });

    auto* header = new AIContextHeaderView(session);
    auto* chips = new AIChipRowView(session);
    auto* grip = new CornerResizeHandle(
        host.panel(), gripSize(view->scales().content), [view](QSizeF size) { view->cornerResizeEnded(size); }, view);
    grip->show();
    // The scales first, so that the panel measures the rows at their final size.
    new ChromeScaleFollower(view, header, chips, grip);
    view->setHeaderBar(header);
    view->setAIChipRow(chips);

    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, view,
                     [view](const QString& name, const QVariantMap& userInfo) {
                         if (name == MurnavelNotification::setKeyboardSizeScale())
                             view->setKeyboardSizeScale(userInfo);
                     });
}
