/*
 * Runs the panel editor's top-level window around a model that starts from the store's collection
 * and hands what it saves back to the store. Key presses arrive through a filter on the whole
 * application: eventFilter() drops those meant for other windows or for a text field, command()
 * turns the rest into a Command, and apply() calls the matching model method. Closing only hides
 * the window, so showWindow() can bring the same one back. m_closed links the two: showWindow()
 * clears it, and windowClosed() sets it so that its work is done once per showing.
 */
#include "paneleditor/paneleditorwindowcontroller.h"

#include "hub/settings/hotkeyrecorderview.h"
#include "panels/custompanelstore.h"
#include "paneleditor/paneleditorview.h"
#include "paneleditor/panelinspectorview.h"
#include "panels/paneleditormodel.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const Log editorLog(u"panelEditor");

// Used only when no stored geometry can be restored.
constexpr QSize contentSize(1280, 760);
constexpr QSize minimumSize(1040, 560);

// Keys of the stored numbers that the commands use.
constexpr quint16 deleteKey = 51;
constexpr quint16 forwardDeleteKey = 117;
constexpr quint16 escapeKey = 53;
constexpr quint16 leftKey = 123;
constexpr quint16 rightKey = 124;
constexpr quint16 downKey = 125;
constexpr quint16 upKey = 126;

} // namespace

// The store must outlive this controller, because both m_store and the model's save callback hold
// it by reference.
PanelEditorWindowController::PanelEditorWindowController(UserPreferences& preferences, CustomPanelStore& store,
                                                         QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_model(std::make_unique<PanelEditorModel>(store.collection(),
                                                 [&store](const PanelCollection& c) { store.save(c); }))
{
    // The window has no parent widget, so nothing else owns it and the destructor deletes it.
    auto* window = new QWidget(nullptr, Qt::Window);
    m_window = window;
    window->setObjectName(windowName.toString());
    window->setWindowTitle(QStringLiteral("Panel Editor"));
    window->setAccessibleName(QStringLiteral("Panel Editor"));
    window->setMinimumSize(minimumSize);
    // Closing must leave the window alive: m_view and the model's connections go on using it, and
    // showWindow() shows it again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new PanelEditorView(*m_model, preferences, window);
    layout->addWidget(m_view);
    m_view->setInspector(new PanelInspectorView(*m_model));

    // The signal reports later changes only, so the present state is handed over first.
    m_view->setSaveFailed(store.lastSaveFailed());
    connect(&store, &CustomPanelStore::lastSaveFailedChanged, m_view, &PanelEditorView::setSaveFailed);

    const std::optional<QByteArray> saved = platform::service<DefaultsStore>().dataReading(geometryKey.toString());
    // Missing or unreadable geometry both end in the default size, centred on the primary screen.
    // With an available area of 1920 by 1040 at the origin the centre is (959, 519), so the window
    // goes to (319, 139).
    if (!saved || !window->restoreGeometry(*saved)) {
        window->resize(contentSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
    }

    // This filter catches the window's close event. The application-wide filter below sees that
    // event too, so windowClosed() is reached twice for one close and relies on m_closed to ignore
    // the second call.
    window->installEventFilter(this);
    qApp->installEventFilter(this);

    // A field being edited ends when another key or group is chosen, once the click is done.
    connect(m_model.get(), &PanelEditorModel::selectionChanged, this, [this] {
        // The zero timer waits for the event loop, and giving this as its context cancels it if
        // the controller goes first. The window and the focus are looked up again then, since
        // either may have changed meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (m_window && isEditingText())
                if (QWidget* focus = m_window->focusWidget())
                    focus->clearFocus();
        });
    });
}

PanelEditorWindowController::~PanelEditorWindowController()
{
    qApp->removeEventFilter(this);
    // Dropped while open (the application quits): the frame is kept all the same.
    if (m_window && !m_closed && m_window->isVisible())
        platform::service<DefaultsStore>().setValue(geometryKey.toString(), m_window->saveGeometry());
    // The view works on *m_model by reference, so the window has to go here, before the members
    // are destroyed. The QPointer is null if the window is already gone, and deleting null does
    // nothing.
    delete m_window.data();
}

void PanelEditorWindowController::showWindow()
{
    if (!m_window)
        return;
    // Lets the next close save the geometry, flush the store and call onClose again.
    m_closed = false;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool PanelEditorWindowController::bringToFrontIfShowing()
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return false;
    m_window->raise();
    m_window->activateWindow();
    return true;
}

std::optional<PanelEditorWindowController::Command>
PanelEditorWindowController::command(quint16 keyCode, quint64 modifiers, const QString& characters)
{
    using Kind = Command::Kind;
    // Only these four flags are kept, and the tests below compare the whole result. Shift with an
    // arrow gives 0x20000, which matches no branch and so no command; Command and Shift give
    // 0x120000, which leads to redo.
    const quint64 mods = modifiers & (shiftFlag | controlFlag | optionFlag | commandFlag);
    if (mods == 0) {
        switch (keyCode) {
        case deleteKey:
        case forwardDeleteKey: return Command{Kind::remove};
        case escapeKey: return Command{Kind::leaveGroup};
        case leftKey: return Command{Kind::nudge, -1, 0};
        case rightKey: return Command{Kind::nudge, 1, 0};
        case downKey: return Command{Kind::nudge, 0, 1};
        case upKey: return Command{Kind::nudge, 0, -1};
        default: return std::nullopt;
        }
    }
    // Letter commands go by the character, not the key code, so they follow the letter wherever
    // the layout puts it. Lower case makes "Z" and "z" equal.
    const QString letter = characters.toLower();
    if (mods == (commandFlag | shiftFlag))
        return letter == u"z" ? std::optional(Command{Kind::redo}) : std::nullopt;
    if (mods != commandFlag)
        return std::nullopt;
    if (letter == u"z")
        return Command{Kind::undo};
    if (letter == u"c")
        return Command{Kind::copy};
    if (letter == u"v")
        return Command{Kind::paste};
    if (letter == u"d")
        return Command{Kind::duplicate};
    if (letter == u"a")
        return Command{Kind::selectAll};
    return std::nullopt;
}

std::optional<PanelEditorWindowController::Command> PanelEditorWindowController::command(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers qt = event.modifiers();
    quint64 flags = 0;
    if (qt.testFlag(Qt::ShiftModifier))
        flags |= shiftFlag;
    // Qt's Control becomes the Command flag and Meta becomes the Control flag. Ctrl+Z therefore
    // arrives as 0x100000 with "z" and gives undo. Qt's keypad modifier is not carried over, so it
    // cannot spoil the comparison.
    if (qt.testFlag(Qt::ControlModifier))
        flags |= commandFlag;
    if (qt.testFlag(Qt::MetaModifier))
        flags |= controlFlag;
    if (qt.testFlag(Qt::AltModifier))
        flags |= optionFlag;
    const quint32 keysym = HotkeyEventTranslation::unshiftedKeysym(event);
    const std::optional<quint16> code = HotkeyEventTranslation::keyCode(keysym);
    if (!code)
        return std::nullopt; // no command is on a key the key table does not know
    return command(*code, flags, HotkeyEventTranslation::character(keysym));
}

bool PanelEditorWindowController::isEditingText() const
{
    if (!m_window)
        return false;
    // This is the window's own focus child, which it keeps even while another window is active.
    // With no focus child the casts below all give null and the answer is false.
    const QWidget* focus = m_window->focusWidget();
    // Spin boxes and editable combo boxes hold a line edit of their own behind the focus.
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus)
        || (combo && combo->isEditable());
}

bool PanelEditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the close go on; the filter only takes note of it.
    if (watched == m_window && event->type() == QEvent::Close) {
        windowClosed();
        return false;
    }
    // Every event of the application passes here, so the cheap test on the type comes first.
    if (event->type() != QEvent::KeyPress || !m_window)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key press may be offered first to the native window object, which is no QWidget, and is
    // skipped until it reaches a widget. Dialogs and menus are windows of their own, so their keys
    // are left alone.
    if (!widget || widget->window() != m_window)
        return false;
    if (isEditingText() || HotkeyRecorderView::isAnyRecording())
        return false;
    const std::optional<Command> found = command(*static_cast<QKeyEvent*>(event));
    // Keys without a command travel on to the focused widget.
    if (!found)
        return false;
    apply(*found);
    // Consumed even when the command finds nothing to act on.
    return true;
}

void PanelEditorWindowController::apply(const Command& command)
{
    using Kind = Command::Kind;
    PanelEditorModel& model = *m_model;
    switch (command.kind) {
    case Kind::remove: model.deleteSelection(); break;
    case Kind::undo: model.undo(); break;
    case Kind::redo: model.redo(); break;
    case Kind::copy: model.copySelection(); break;
    case Kind::paste: model.paste(); break;
    case Kind::duplicate: model.duplicateSelection(); break;
    case Kind::selectAll: model.selectAll(); break;
    case Kind::leaveGroup: model.leaveGroup(); break;
    case Kind::nudge: model.nudge(command.dx, command.dy); break;
    }
}

// Called from the event filter, before the window handles the close itself, so the geometry saved
// is still that of the visible window. m_window cannot be null here because the filter has just
// matched it. A failed flush is only logged, and onClose still runs.
void PanelEditorWindowController::windowClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    platform::service<DefaultsStore>().setValue(geometryKey.toString(), m_window->saveGeometry());
    if (!m_store.flush())
        editorLog.error(u"the panels could not be written when the editor closed");
    if (onClose)
        onClose();
}
