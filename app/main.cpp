#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The caption of the error box.
    QApplication::setApplicationName(QStringLiteral("Orvane Convolution Benchmark"));
    orvane::TForm1 form;
    form.show();
    return QApplication::exec();
}
