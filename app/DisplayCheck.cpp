// Says whether the window program can open its display, before anyone waits for the window to
// build: exit status 0 when the window toolkit connects, 1 with the toolkit's reason on
// standard output when it cannot. The toolkit itself ends the process with an abort on a
// display it cannot open, which a script cannot tell from a crash.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string gReason;

void KeepReason(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (gReason.empty() && type != QtDebugMsg && type != QtInfoMsg) {
        gReason = message.toStdString();
    }
    if (type == QtFatalMsg) {
        std::printf("%s\n", gReason.c_str());
        std::fflush(stdout);
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(KeepReason);
    const QGuiApplication application(argc, argv);
    return 0;
}
