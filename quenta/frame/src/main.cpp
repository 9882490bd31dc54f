// Quenta: sets up SSI position sensors over RS-232.
#include <QApplication>

#include "frame/quenta_app.h"
#include "outside/qt_services.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    outside::installQtServices();
    std::vector<std::string> arguments;
    // mid(1) drops the program's name, because QuentaApp takes the arguments without it.
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());

    quenta::QuentaApp quenta(arguments);
    // When start-up fails, the event loop never runs and exitInstance is not called, so no
    // settings are saved.
    if (!quenta.initInstance()) return 1;
    const int result = application.exec();
    quenta.exitInstance();
    return result;
}
