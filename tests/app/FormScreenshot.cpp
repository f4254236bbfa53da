// Saves a picture of the main window after one "Scanline" run: orvane-form-screenshot OUT.png.
// Reads the image.jpg next to itself, as the program does.
#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstdio>

#include "app/Unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Orvane Convolution Benchmark"));
    orvane::TForm1 form;
    form.show();
    const QDeadlineTimer deadline(5000);
    while (!form.windowHandle()->isExposed() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    form.Button2Click();
    // Let the view repaint as it would after the click, then read the window back from the
    // display: what the user sees, not a fresh render.
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
