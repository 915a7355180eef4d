// Start-up of the wizard: from the program's entry to its first page painted, the way the wizard's
// own entry point starts (application, host services, main window with its creation handler, the
// second window, show). Prints figures; asserts nothing. Uses the offscreen platform unless told
// otherwise (QT_QPA_PLATFORM).
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchClock.h"
#include "wizard/qt/QtHostServices.h"
#include "wizard/qt/Unit1.h"
#include "wizard/qt/Unit2.h"
#include "wizard/qt/WizardApplication.h"

namespace {

// Notes when the window's first paint has been delivered.
class TFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && Milliseconds < 0)
            Milliseconds = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }
    QElapsedTimer Clock;
    double Milliseconds = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TFirstPaint paint;
    paint.Clock.start();

    TWizardApplication application(argc, argv);
    const double applicationMs = static_cast<double>(paint.Clock.nsecsElapsed()) / 1e6;
    TQtHostServices host;
    SetHostServices(&host);
    double windowsMs = 0;
    {
        TForm1 form1(host);
        TForm2 form2;
        windowsMs = static_cast<double>(paint.Clock.nsecsElapsed()) / 1e6;
        application.installEventFilter(&paint);
        form1.show();
        QTimer::singleShot(0, [&] {
            form1.repaint();
            application.quit();
        });
        application.exec();
    }
    SetHostServices(nullptr);
    std::printf(
        "wizard start-up: application %.1f ms, both windows built %.1f ms, first page painted %.1f ms "
        "after entry\n",
        applicationMs, windowsMs, paint.Milliseconds);
    std::printf("peak resident memory of the wizard at start: %.1f MB\n", PeakResidentMegabytes());
    return 0;
}
