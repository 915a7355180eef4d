// The wizard's responsiveness in a real window: a whole upgrade of the simulated receiver, pacing
// its reading at 115200 baud, driven by clicks, while a timer in the event loop records how late
// each of its firings comes. Run it on an X server (Xvfb); prints figures, asserts nothing.
//
//   bench_wizard_response           the firmware image (about 2.5 minutes)
//   bench_wizard_response --quick   the settings-reset image, with the 25-second wait
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstring>

#include "bench/GapFigures.h"
#include "sim/driver/SimProcess.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/qt/QtHostServices.h"
#include "wizard/qt/Unit1.h"
#include "wizard/qt/WizardApplication.h"

namespace {

constexpr int TimerMs = 10;

// The phase of the upgrade the window is in, as the upgrade state tells it.
std::string Phase(TForm1& form) {
    const TUpgradeSequence& sequence = form.Pages().Sequence();
    if (!form.Pages().Busy()) return "";
    if (form.Panel3->isVisible()) return "boot-mode entry";
    if (sequence.Upload().State >= UploadState::Start && sequence.Upload().State <= UploadState::VerifyCount)
        return "the upload";
    if (sequence.Upload().State == UploadState::Flashing) return "the flash wait";
    if (sequence.Upload().State == UploadState::Done) return "the final wait";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    kavrin::sim::test::SimProcess sim;
    if (!sim.Start({"--pace", "--baud", "115200", "--flash-seconds", "5", "--boot-seconds", "0.2"})) {
        std::fprintf(stderr, "cannot start the simulated receiver: %s\n", sim.Error().c_str());
        return 1;
    }
    TWizardApplication application(argc, argv);
    TQtHostServices host;
    SetHostServices(&host);
    TGapFigures lateness;
    int32_t outcome = -1;
    int32_t bootState = 0;
    {
        TForm1 form(host);
        form.show();

        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.Enter(Phase(form));
            if (last >= 0) lateness.Add(std::max<double>(0, static_cast<double>(now - last) / 1e9 - TimerMs / 1000.0));
            last = now;
        });
        timer.start(TimerMs);

        QTimer::singleShot(100, [&] {
            form.Button2->click();  // page 2
            form.ComboBox2->setEditText(QString::fromStdString(sim.PortPath()));
            form.Button2->click();  // page 3: boot-mode entry
            bootState = static_cast<int32_t>(form.Pages().Sequence().BootEntry().State);
            if (bootState != static_cast<int32_t>(BootState::Established)) {
                application.quit();
                return;
            }
            form.Button2->click();  // page 4
            form.CheckBox2->setChecked(!quick);
            form.CheckBox3->setChecked(quick);
            form.Button2->click();  // page 5: the upload
            outcome = static_cast<int32_t>(form.Pages().Sequence().Upload().State);
            application.quit();
        });
        application.exec();
    }
    SetHostServices(nullptr);
    if (outcome != static_cast<int32_t>(UploadState::Done)) {
        std::fprintf(stderr, "the upgrade did not succeed (boot state %d, upload state %d)\n", bootState, outcome);
        return 1;
    }
    std::printf("wizard in a window, %s run at 115200 baud, a %d-ms timer in its event loop:\n",
                quick ? "settings-reset" : "firmware", TimerMs);
    lateness.Print("lateness of the timer");
    return 0;
}
