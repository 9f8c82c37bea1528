// murnavel_chordtarget <application name>
//
// A window that holds the keyboard focus and prints every key chord it receives as "CHORD:" and
// the chord's portable text ("Ctrl+Shift+V"); modifier keys alone are not printed. It prints
// "READY" once it has the focus. Start it with Qt's "-name" option and an application name to
// give its window the WM_CLASS of another program (a terminal: "-name xterm XTerm").

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class ChordTarget : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: return;
        default: break;
        }
        const QByteArray line =
            "CHORD:" + QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText).toUtf8() + "\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The window class part of WM_CLASS; Qt reads it when the first window is made.
    if (app.arguments().size() > 1)
        QCoreApplication::setApplicationName(app.arguments().value(1));
    ChordTarget window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    window.setFocus();

    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (!window.hasFocus() || !window.isActiveWindow()) {
            window.activateWindow();
            window.setFocus();
            return;
        }
        poll->stop();
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
    });
    poll->start(50);
    return app.exec();
}
