// kavrin-upgrade: the wizard that upgrades a KAVRIN receiver's firmware over a serial line.
// The upgrade state, with the one serial port object, exists before this runs; its end closes the
// port if it is still open.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "wizard/qt/FailureReport.h"
#include "wizard/qt/ProgramOptions.h"
#include "wizard/qt/QtHostServices.h"
#include "wizard/qt/Unit1.h"
#include "wizard/qt/Unit2.h"
#include "wizard/qt/WindowSystemCheck.h"
#include "wizard/qt/WizardApplication.h"

int main(int argc, char** argv) {
    // --help and --version answer before the window system is looked for.
    const std::string answer = ProgramOptionsAnswer(argc, argv);
    if (!answer.empty()) {
        std::fputs(answer.c_str(), stdout);
        return 0;
    }
    const std::string noDisplay =
        MissingDisplayMessage([](const char* name) -> const char* { return std::getenv(name); });
    if (!noDisplay.empty()) {
        std::fputs(noDisplay.c_str(), stderr);
        return 1;
    }
    TWindowSystemGuard windowSystem;
    TWizardApplication application(argc, argv);
    windowSystem.End();
    TQtHostServices host;
    SetHostServices(&host);
    int status = 0;
    try {
        TForm1 form1(host);  // its creation handler prepares page 1 before the window shows
        TForm2 form2;        // never shown
        form1.show();
        application.exec();
        status = form1.ExitStatus();
    } catch (const std::exception&) {
        ShowUnexpectedFailure();
    }
    SetHostServices(nullptr);
    return status;
}
