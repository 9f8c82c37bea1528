// murnavel_clicktarget
//
// Shows one large button-like widget, named "Click target" for assistive tools, in a 300 × 150
// window at the top right of the screen (its top-right pixel is the screen's). Prints "READY"
// once the window is shown, and after every press prints everything pressed so far as
// "TEXT:" + the percent-encoded list: "left" or "right" for a press, "double" for the second
// press of a double click, as the application receives them.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Target : public QWidget
{
public:
    Target()
    {
        setAccessibleName(QStringLiteral("Click target"));
        setWindowTitle(QStringLiteral("Click target"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            record(QStringLiteral("left"));
        else if (event->button() == Qt::RightButton)
            record(QStringLiteral("right"));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            record(QStringLiteral("double"));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xdd, 0xe4, 0xf0));
        p.drawText(rect(), Qt::AlignCenter, m_pressed.join(u' '));
    }

private:
    void record(const QString& what)
    {
        m_pressed.append(what);
        const QByteArray line = "TEXT:" + m_pressed.join(u' ').toUtf8().toPercentEncoding() + "\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        update();
    }

    QStringList m_pressed;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Target target;
    const QRect screen = app.primaryScreen()->geometry();
    target.setGeometry(screen.right() - 299, screen.top(), 300, 150);
    target.show();
    QTimer::singleShot(0, &target, [&target] {
        if (target.isVisible()) {
            std::fputs("READY\n", stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}
