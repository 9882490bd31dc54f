// Builds Tarvex's help document: make_user_guide <guide.md> <output.pdf>
#include <QGuiApplication>
#include <cstdio>

#include "tarvex/user_guide_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <guide.md> <output.pdf>\n", argv[0]);
        return 2;
    }
    // Without a display, the offscreen platform lets QGuiApplication start. A platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto outcome =
        tarvex::writeUserGuide(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    // Exit status 2 means wrong arguments, 1 means the guide could not be built, and 0 means
    // success.
    if (!outcome.ok) {
        std::fprintf(stderr, "make_user_guide: %s\n", qPrintable(outcome.error));
        return 1;
    }
    return 0;
}
