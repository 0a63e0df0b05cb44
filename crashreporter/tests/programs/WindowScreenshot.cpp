// Shows the crash reporter window on the display it is given, saves what the display shows of
// it as a PNG and prints the widget tree: one line per widget, tab-separated: object name, class,
// x, y, width, height (in the window) and its text.
//
//     WindowScreenshot <png path> <dump path> [how many more crashes wait]

#include "crashreporter/CrashReporter.h"
#include "crashreporter/CrashReporterResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QWindow>

namespace {

QString TextOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return QString();
}

// Waits until the display has shown the window and drawn it.
void WaitUntilShown(QWidget& window)
{
    QElapsedTimer clock;
    clock.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    QApplication application(argc, argv);
    ApplyCrashReporterStyleSheet(application);
    CrashReporter window("Travok_Helper", QString::fromUtf8(argv[2]), "1502809", "04 update 6 Build 1502809",
                         "Ask user");
    if (argc == 4)
        window.ShowOthersWaiting(QString::fromUtf8(argv[3]).toInt());
    window.show();
    window.raise();
    window.activateWindow();
    WaitUntilShown(window);

    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || !shot.save(QString::fromUtf8(argv[1]), "PNG"))
        return 1;
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const QPoint at = widget->mapTo(&window, QPoint(0, 0));
        out << widget->objectName() << '\t' << widget->metaObject()->className() << '\t' << at.x() << '\t'
            << at.y() << '\t' << widget->width() << '\t' << widget->height() << '\t'
            << TextOf(widget).replace('\n', ' ') << '\n';
    }
    return 0;
}
