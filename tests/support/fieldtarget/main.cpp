// murnavel_fieldtarget [line|text|long|password] [initial text] [start,length]
//
// Shows a window with one focused field (a QLineEdit or a QTextEdit) holding the initial text
// (in a line field, the part from start over length selected),
// prints "READY" once the field has focus, and after every change prints the field's text as
// "TEXT:" + the UTF-8 text percent-encoded, so that a test can read back what a user sees.
// A "long" field is a multi-line one with the caret at the start that also prints its vertical
// scroll position as "SCROLL:" + the value whenever it moves.

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void report(const QString& text)
{
    const QByteArray line = "TEXT:" + text.toUtf8().toPercentEncoding() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool longText = args.value(1) == QLatin1String("long");
    const bool multiLine = longText || args.value(1) == QLatin1String("text");
    const QString initial = args.value(2);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Field target"));
    auto* layout = new QVBoxLayout(&window);
    QWidget* field = nullptr;
    if (multiLine) {
        auto* edit = new QTextEdit;
        // A label only in the description, as a web page's aria-description reaches AT-SPI.
        edit->setAccessibleDescription(QStringLiteral("Message Body"));
        edit->setAcceptRichText(false);
        edit->setPlainText(initial);
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(longText ? QTextCursor::Start : QTextCursor::End);
        edit->setTextCursor(cursor);
        if (longText)
            QObject::connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, edit, [](int value) {
                const QByteArray line = "SCROLL:" + QByteArray::number(value) + "\n";
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
                std::fflush(stdout);
            });
        QObject::connect(edit, &QTextEdit::textChanged, edit, [edit] { report(edit->toPlainText()); });
        field = edit;
    } else {
        auto* edit = new QLineEdit(initial);
        edit->setAccessibleName(QStringLiteral("field"));
        if (args.value(1) == QLatin1String("password"))
            edit->setEchoMode(QLineEdit::Password);
        QObject::connect(edit, &QLineEdit::textChanged, edit, [](const QString& text) { report(text); });
        if (const QStringList range = args.value(3).split(u','); range.size() == 2)
            edit->setSelection(range[0].toInt(), range[1].toInt());
        field = edit;
    }
    layout->addWidget(field);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    field->setFocus();

    // Ready once the window is active and the field holds the focus, as a user would see it.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [field, poll] {
        if (!field->hasFocus()) {
            field->window()->activateWindow();
            field->setFocus();
            return;
        }
        poll->stop();
        std::fputs("READY\n", stdout);
        std::fflush(stdout);
    });
    poll->start(50);
    return app.exec();
}
