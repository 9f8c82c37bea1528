// One text field in a window. Commands on standard input, one per line:
//   "text"      prints "text:" and the field's text, percent-encoded
//   "selection" prints "selection:" and the selected text, percent-encoded
//   "clicks"    prints "clicks:" and the keyboard modifiers of each mouse press on the field
//               so far, as Qt::KeyboardModifiers numbers separated by commas
// It prints "focused" once the field has keyboard focus, and the text again on exit.
#include <QApplication>
#include <QMouseEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

class ClickRecorder : public QObject
{
public:
    QStringList clicks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            clicks.append(QString::number(static_cast<QMouseEvent*>(event)->modifiers().toInt()));
        return QObject::eventFilter(watched, event);
    }
};

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLineEdit field;
    field.setObjectName(QStringLiteral("field"));
    field.resize(400, 40);
    field.move(0, 0);
    ClickRecorder recorder;
    field.installEventFilter(&recorder);
    field.show();
    field.activateWindow();
    field.setFocus();

    QTimer focusPoll;
    QObject::connect(&focusPoll, &QTimer::timeout, [&] {
        if (field.hasFocus() && field.window()->isActiveWindow()) {
            focusPoll.stop();
            say("focused");
        } else {
            field.activateWindow();
        }
    });
    focusPoll.start(20);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "text")
                say("text:" + field.text().toUtf8().toPercentEncoding());
            else if (command == "selection")
                say("selection:" + field.selectedText().toUtf8().toPercentEncoding());
            else if (command == "clicks")
                say("clicks:" + recorder.clicks.join(u',').toUtf8());
            else if (command == "quit")
                app.quit();
        }
    });
    const int rc = app.exec();
    say("text:" + field.text().toUtf8().toPercentEncoding());
    return rc;
}
