// Tarvex: the field setup program for POWERLINK position sensors.
#include <QApplication>

#include "tarvex/setup_app.h"

#ifdef TARVEX_HAVE_FACTORY_PAGES
#include "tarvex/factory_pages.h"
#endif
#ifdef TARVEX_HAVE_FIRMWARE_PAGES
#include "tarvex/firmware/firmware_pages.h"
#endif

// Joins the arguments after the program name with single spaces into one command line. Example:
// arguments "/F:" and "x" give "/F: x". Spaces inside an argument are not quoted.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(i > 1 ? " " : "") + argv[i];
    // Page factories are filled in only in builds that define the matching macros.
    tarvex::SetupOptions options;
#ifdef TARVEX_HAVE_FACTORY_PAGES
    options.factoryPages = tarvex::factoryPageFactories();
#endif
#ifdef TARVEX_HAVE_FIRMWARE_PAGES
    options.firmwarePages = tarvex::firmware::firmwarePageFactories();
#endif
    tarvex::CSetupApp app(options);
    // InitInstance's result becomes the process exit code.
    return app.InitInstance(commandLine);
}
