// The real main window driven by clicks against kavrin-sim on a pseudo-terminal: whole runs,
// failures, cancelling, going back, the log switch during a loop, a port error escaping a step,
// and closing or destroying the window while a loop runs.
#include <xcb/xcb.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "Clicks.h"
#include "GuiTestMain.h"
#include "Keys.h"
#include "ModalAnswerer.h"
#include "TestHosts.h"
#include "sim/driver/DeviceServer.h"
#include "sim/driver/SimProcess.h"
#include "sim/driver/TestImage.h"
#include "upgrade/UpgradeSequence.h"
#include "wizard/CloseDuringRun.h"
#include "wizard/EndingTexts.h"
#include "wizard/qt/AppendRichText.h"
#include "wizard/qt/FailureReport.h"
#include "wizard/qt/Unit1.h"

using kavrin::sim::test::DeviceServer;
using kavrin::sim::test::JoinCrLf;
using kavrin::sim::test::LoggedEvent;
using kavrin::sim::test::MakeImageLines;
using kavrin::sim::test::SimProcess;

namespace {

const QString CancelQuestion = "Cancel: " + QString::fromStdString(CancelQuestionText(TRunPhase::NothingFlashed));
QString QuitDuringRunIn(TRunPhase phase) {
    return QString(QuitDuringRunTitle) + ": " + QString::fromStdString(QuitDuringRunQuestionText(phase));
}
const QString QuitDuringRun = QuitDuringRunIn(TRunPhase::NothingFlashed);
const QString HandBackQuestion = QString(HandBackTitle) + ": " + HandBackText;
// The last page after a success: the simulated receiver talks again once it has restarted.
const QString SuccessEnding =
    "Success!\nThe receiver is running: NMEA sentences at 9600 baud.\n\nCompleted! Press Finish to terminate.\n";

// With KAVRIN_SCREENSHOT_DIR set, the window as it stands is saved there under the name given, to
// be looked at; without it nothing is written.
void SaveScreenshot(QWidget& window, const char* name) {
    const QByteArray folder = qgetenv("KAVRIN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

int RestartsSent(const std::vector<LoggedEvent>& events) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const LoggedEvent& e) { return e.Is("command") && e.Get("cmd") == "S"; }));
}

// Does each step once, in order, as soon as its condition holds, while a click's loop runs.
class TScript : public QObject {
public:
    struct TStep {
        std::function<bool()> When;
        std::function<void()> Do;
    };
    explicit TScript(std::vector<TStep> steps) : FSteps(std::move(steps)) {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            if (FDone < FSteps.size() && FSteps[FDone].When()) FSteps[FDone++].Do();
        });
        FTimer.start(10);
    }
    bool Finished() const { return FDone == FSteps.size(); }

private:
    std::vector<TStep> FSteps;
    size_t FDone = 0;
    QTimer FTimer;
};

int CountEvents(const std::vector<LoggedEvent>& events, const std::string& name) {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const LoggedEvent& e) { return e.Is(name); }));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class TWizardFlowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wholeRunWithBothActions();
    void wholeRunThroughADeviceServer();
    void settingsResetOnlyWaitsForTheReceiver();
    void failedFirmwareRunSkipsTheReset();
    void failedSettingsResetShowsNoSuccess_data();
    void failedSettingsResetShowsNoSuccess();
    void cancelInBootModeLoop();
    void cancelDuringUpload();
    void backFromActionsStartsNewBootModeRun();
    void actionChoicesDecideNextAndCancelAsksToQuit();
    void detailedLogSwitchDuringLoop();
    void portFailureShowsTheCause();
    void missingPortSaysWhy();
    void wrongCountThenBackAndNextSucceed();
    void cancelBeforeFlashHandsTheReceiverBack();
    void cancelInTheFlashWaitAsksAtOnce();
    void silentReceiverPageThreeSaysTheAttemptEnded();
    void quitDuringTheFinalWaitSaysTheRestartWasSent();
    void closingDuringLoopEndsProgramPromptly();
    void closingDuringUploadAsksFirst();
    void closingWithoutLoopOffersTheReceiverBack();
    void closingWithoutLoopOffersTheReceiverBack_data();
    void keysAloneUpgradeToFinish();
    void destroyedWindowEndsProgramAndReleasesPort_data();
    void destroyedWindowEndsProgramAndReleasesPort();

private:
    bool StartReceiver(std::vector<std::string> faults);
    bool EnterPortOnPageTwo();
    bool EnterBootMode();
    bool ReachActionsPage();
    QString ActionText() const { return WholeText(*FForm->RichEdit2); }
    // The page's last words: where the session's transcript is.
    QString RecordedIn() const {
        return "\nThis session is recorded in " + QString::fromStdString(FForm->TranscriptPath()) + "\n";
    }
    QString ActivityLog() const { return WholeText(*FForm->RichEdit1); }
    std::string SavedImagePath() const { return FReceiver->Path("received.hex"); }
    // Runs the application until the program ends (or a 30-second watchdog); its exit status.
    int RunUntilProgramEnds();

    TQtHostServices FHost;
    std::unique_ptr<SimProcess> FReceiver;
    std::unique_ptr<DeviceServer> FServer;  // when set, the port typed is the server's
    std::unique_ptr<TForm1> FForm;
    // The window's upgrade sequence: a fresh one with every window.
    const TUpgradeSequence& Sequence() { return FForm->Pages().Sequence(); }
    bool Busy() { return FForm->Pages().Busy(); }
    std::string FFirmware;
    std::string FSettingsReset;
};

void TWizardFlowTest::init() {
    SetHostServices(&FHost);
    FFirmware = JoinCrLf(MakeImageLines(0x0800FF00, 250));
    FSettingsReset = JoinCrLf(MakeImageLines(0x80000000, 60));
    FForm = std::make_unique<TForm1>(FHost);
    FForm->Pages().ImageSource = [this](const char* type) {
        const std::string& image = std::string(type) == FirmwareImageType ? FFirmware : FSettingsReset;
        return TResourceBlock{reinterpret_cast<const uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
    };
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TWizardFlowTest::cleanup() {
    FForm.reset();
    SetHostServices(nullptr);
    FServer.reset();
    FReceiver.reset();
}

bool TWizardFlowTest::StartReceiver(std::vector<std::string> faults) {
    std::vector<std::string> args = {"--flash-seconds", "0.2", "--save-image", ""};
    FReceiver = std::make_unique<SimProcess>();
    args[3] = SavedImagePath();
    for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
    if (FReceiver->Start(args)) return true;
    qWarning("kavrin-sim did not start: %s", FReceiver->Error().c_str());
    return false;
}

bool TWizardFlowTest::EnterPortOnPageTwo() {
    FForm->Button2->click();
    const std::string port = FServer ? FServer->PortName() : FReceiver->PortPath();
    QTest::keyClicks(FForm->ComboBox2, QString::fromStdString(port));
    return FForm->Panel2->isVisible() && FForm->Button2->isEnabled();
}

// Next on page 2 runs the boot-mode loop until the simulated bootloader greets.
bool TWizardFlowTest::EnterBootMode() {
    if (!EnterPortOnPageTwo()) return false;
    FForm->Button2->click();
    const bool established = FForm->Panel3->isVisible() && Sequence().BootEntry().State == BootState::Established &&
                             FForm->Button2->isEnabled() && FForm->Memo6->isVisible();
    // What both ends saw, for a boot mode that was not reached.
    if (!established)
        qWarning().noquote() << "boot mode not established; activity log:\n"
                             << ActivityLog() << "\nthe receiver's events:\n"
                             << QString::fromStdString(FReceiver ? FReceiver->EventDump() : "(none)");
    return established;
}

bool TWizardFlowTest::ReachActionsPage() {
    if (!EnterBootMode()) return false;
    FForm->Button2->click();
    return FForm->Panel4->isVisible() && FForm->Button2->isEnabled();
}

void TWizardFlowTest::wholeRunWithBothActions() {
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    TFastClockHost fastClock(FHost, 10);
    SetHostServices(&fastClock);
    FForm->Button2->click();
    SetHostServices(&FHost);

    QCOMPARE(ActionText(), QString("Uploading firmware...\n"
                                   "Flashing firmware...\n"
                                   "Clearing NVRAM\n"
                                   "Erasing, Restarting and Reconfiguring...\n"
                                   "Success!\n"
                                   "The receiver is running: NMEA sentences at 9600 baud.\n"
                                   "\n"
                                   "Completed! Press Finish to terminate.\n") +
                               RecordedIn());
    // Only a pass in the wait's last eighth of a second shows 100; at ten times the pace the last
    // pass may come a little earlier.
    QVERIFY(FForm->ProgressBar1->value() >= 95);
    QCOMPARE(FForm->Label7->text(), QString::number(FForm->ProgressBar1->value()) + "%");
    QVERIFY(!FForm->Button1->isEnabled());
    QCOMPARE(FForm->Button2->text(), QString("Finish"));
    QVERIFY(FForm->Button2->isEnabled());
    QVERIFY(!FForm->Button3->isEnabled());
    QVERIFY(ActivityLog().contains("Flash succesful!\n"));
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 1);
    QCOMPARE(FileText(SavedImagePath()), FSettingsReset);  // the last upload arrived whole

    FForm->Button2->click();
    QVERIFY(!FForm->isVisible());
}

// The port box takes a device server's address as typed: the same whole run through ser2net.
void TWizardFlowTest::wholeRunThroughADeviceServer() {
    QVERIFY(StartReceiver({}));
    FServer = std::make_unique<DeviceServer>();
    QVERIFY2(FServer->Start(FReceiver->PortPath()), FServer->Error().c_str());
    QVERIFY(ReachActionsPage());
    QCOMPARE(FForm->Label1->text(), QString::fromStdString("Opening port " + FServer->PortName() + "..."));
    TFastClockHost fastClock(FHost, 10);
    SetHostServices(&fastClock);
    FForm->Button2->click();
    SetHostServices(&FHost);

    QVERIFY(ActionText().endsWith(SuccessEnding + RecordedIn()));
    QVERIFY(ActivityLog().startsWith(QString::fromStdString("Opening COM-port " + FServer->PortName() + "\n")));
    QVERIFY(ActivityLog().contains("Flash succesful!\n"));
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 1);
    QCOMPARE(FileText(SavedImagePath()), FSettingsReset);
}

// The only test that lives through the receiver's real 25-second restart.
void TWizardFlowTest::settingsResetOnlyWaitsForTheReceiver() {
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    ClickCheckBox(FForm->CheckBox2);
    QVERIFY(FForm->Button2->isEnabled());

    std::vector<int> shown;  // the bar during the final wait, twice a second
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        if (Busy() && Sequence().Upload().State == UploadState::Done) shown.push_back(FForm->ProgressBar1->value());
    });
    sampler.start(500);
    QElapsedTimer clock;
    clock.start();
    FForm->Button2->click();
    sampler.stop();

    QVERIFY(clock.elapsed() >= 25000);
    QCOMPARE(ActionText(), QString("Clearing NVRAM\n"
                                   "Erasing, Restarting and Reconfiguring...\n"
                                   "Success!\n"
                                   "The receiver is running: NMEA sentences at 9600 baud.\n"
                                   "\n"
                                   "Completed! Press Finish to terminate.\n") +
                               RecordedIn());
    QCOMPARE(FForm->ProgressBar1->value(), 100);
    QCOMPARE(FForm->Label7->text(), QString("100%"));
    // The upload's own 100 may still show in the pass before the wait starts from 0.
    const auto wait = std::find_if(shown.begin(), shown.end(), [](int value) { return value < 100; });
    QVERIFY(shown.end() - wait >= 20);
    QVERIFY(std::is_sorted(wait, shown.end()));  // the bar rises through the wait
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](int value) { return value > 30 && value < 70; }));
    QCOMPARE(FForm->Button2->text(), QString("Finish"));
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 0);
    QCOMPARE(FileText(SavedImagePath()), FSettingsReset);
}

void TWizardFlowTest::failedFirmwareRunSkipsTheReset() {
    QVERIFY(StartReceiver({"drop-line=5"}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::No});
    FForm->Button2->click();

    QVERIFY2(ActionText().startsWith("Uploading firmware...\nFAILED: Mismatch: uploaded "), qPrintable(ActionText()));
    QVERIFY(ActivityLog().contains("Mismatch: uploaded"));
    QCOMPARE(answerer.Seen(), QStringList{HandBackQuestion});
    QCOMPARE(RestartsSent(FReceiver->Events()), 0);
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QVERIFY(FForm->Button3->isEnabled());
    QCOMPARE(Sequence().Upload().State, UploadState::Failed);
    QVERIFY(!Busy());
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 0);
    const auto events = FReceiver->Events();
    const auto resets = std::count_if(events.begin(), events.end(),
                                      [](const LoggedEvent& e) { return e.Is("command") && e.Get("cmd") == "R"; });
    QCOMPARE(resets, 1L);  // no second upload began
}

// A settings reset that fails, after a flashed firmware or alone, by a count that disagrees or by
// input that never falls quiet before it: no success text, no Finish, and no final wait.
void TWizardFlowTest::failedSettingsResetShowsNoSuccess_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<bool>("countMismatch");  // false: the input flush runs out of time
    QTest::newRow("after the firmware, count mismatch") << "wrong-count=2" << true << true;
    QTest::newRow("after the firmware, input never quiet") << "flash-chatter" << true << false;
    QTest::newRow("alone, count mismatch") << "wrong-count" << false << true;
    QTest::newRow("alone, input never quiet") << "flush-data" << false << false;
}

void TWizardFlowTest::failedSettingsResetShowsNoSuccess() {
    QFETCH(QString, fault);
    QFETCH(bool, firmware);
    QFETCH(bool, countMismatch);
    QVERIFY(StartReceiver({fault.toStdString()}));
    QVERIFY(ReachActionsPage());
    if (!firmware) ClickCheckBox(FForm->CheckBox2);
    int pausesAfterFailure = 0;
    TPauseWatchingHost watched(FHost, [this, &pausesAfterFailure](uint32_t) {
        pausesAfterFailure += Sequence().Upload().State == UploadState::Failed;
    });
    TModalAnswerer answerer({QMessageBox::No});
    SetHostServices(&watched);
    FForm->Button2->click();
    SetHostServices(&FHost);

    QCOMPARE(Sequence().Upload().State, UploadState::Failed);
    QVERIFY2(ActionText().startsWith(firmware ? "Uploading firmware...\nFlashing firmware...\nClearing NVRAM\nFAILED: "
                                              : "Clearing NVRAM\nFAILED: "),
             qPrintable(ActionText()));
    // Offered back to its station only when nothing was written to it: not after the firmware, and
    // not once the settings-reset image has gone out (on "S" the bootloader would apply what it
    // holds, perhaps a damaged image); a line that never fell quiet stopped it before its "R".
    QCOMPARE(answerer.Seen(), !firmware && !countMismatch ? QStringList{HandBackQuestion} : QStringList());
    const int resetLines = static_cast<int>(std::count(FSettingsReset.begin(), FSettingsReset.end(), ':'));
    const QString failure = countMismatch ? QString("Mismatch: uploaded %1 lines; DSP reported %2 lines received\n")
                                                .arg(resetLines)
                                                .arg(resetLines + 1)
                                          : QString("Timeout while trying to flush incoming data\n");
    QVERIFY2(ActivityLog().endsWith(failure), qPrintable(ActivityLog().right(200)));
    QCOMPARE(ActivityLog().contains("Flash succesful!"), firmware);
    QCOMPARE(pausesAfterFailure, 1);  // the loop's last pause, and no final wait
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QCOMPARE(FForm->Button2->text(), QString("Next"));
    QVERIFY(FForm->Button3->isEnabled());
    QVERIFY(!Busy());
    const auto events = FReceiver->Events();
    QVERIFY(std::none_of(events.begin(), events.end(),
                         [](const LoggedEvent& e) { return e.Is("command") && e.Get("cmd") == "S"; }));
}

void TWizardFlowTest::cancelInBootModeLoop() {
    QVERIFY(StartReceiver({"silent"}));
    QVERIFY(EnterPortOnPageTwo());
    TModalAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
    TScript script(
        {{[this] { return Sequence().BootEntry().State == BootState::Poll; }, [this] { FForm->Button3->click(); }},
         {[&] { return answerer.Seen().size() == 1; }, [this] { FForm->Button3->click(); }}});
    FForm->Button2->click();

    QVERIFY(script.Finished());
    QCOMPARE(answerer.Seen(), QStringList({CancelQuestion, CancelQuestion}));
    QCOMPARE(Sequence().BootEntry().State, BootState::Poll);  // ended by the cancel, not by giving up
    QVERIFY(FForm->Panel3->isVisible());
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QVERIFY(FForm->Button3->isEnabled());
    QVERIFY(Sequence().Line().CommPort.IsOpen());
    QVERIFY(!Busy());
}

void TWizardFlowTest::cancelDuringUpload() {
    FFirmware = JoinCrLf(MakeImageLines(0x0800FF00, 3000));
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::No, QMessageBox::Yes, QMessageBox::No});
    TScript script(
        {{[this] { return Sequence().Upload().State == UploadState::Sending && Sequence().Upload().LinesSent >= 500; },
          [this] { FForm->Button3->click(); }},
         {[this] { return Sequence().Upload().LinesSent >= 1500; }, [this] { FForm->Button3->click(); }}});
    FForm->Button2->click();

    QVERIFY(script.Finished());
    QCOMPARE(answerer.Seen(), QStringList({CancelQuestion, CancelQuestion, HandBackQuestion}));
    QCOMPARE(FForm->ExitStatus(), 3);
    QCOMPARE(ActionText(), QString("Uploading firmware...\nCancelled\n"));
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QVERIFY(FForm->Button3->isEnabled());
    QVERIFY(Sequence().Upload().LinesSent >= 1500 && Sequence().Upload().LinesSent < 3000);

    FForm->Button1->click();  // back to the choices, from where Next starts again
    QVERIFY(FForm->Panel4->isVisible());
    QVERIFY(FForm->Button2->isEnabled());
}

void TWizardFlowTest::backFromActionsStartsNewBootModeRun() {
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    FForm->Button1->click();

    QVERIFY(FForm->Panel3->isVisible());
    QCOMPARE(Sequence().BootEntry().State, BootState::Established);
    QVERIFY(FForm->Button2->isEnabled());
    QCOMPARE(ActivityLog().count("Opening COM-port "), 1);  // the open port was used again
    QCOMPARE(ActivityLog().count("Established communication: "), 2);
    QCOMPARE(CountEvents(FReceiver->Events(), "port_open"), 1);
}

void TWizardFlowTest::actionChoicesDecideNextAndCancelAsksToQuit() {
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    ClickCheckBox(FForm->CheckBox2);
    ClickCheckBox(FForm->CheckBox3);
    QVERIFY(!FForm->Button2->isEnabled());
    ClickCheckBox(FForm->CheckBox3);
    QVERIFY(FForm->Button2->isEnabled());
    ClickCheckBox(FForm->CheckBox3);
    ClickCheckBox(FForm->CheckBox2);
    QVERIFY(FForm->Button2->isEnabled());

    TModalAnswerer answerer({QMessageBox::No});
    FForm->Button3->click();
    QCOMPARE(answerer.Seen(), QStringList{"Quit: Do you want to quit the program?"});
    QVERIFY(FForm->isVisible());
    QVERIFY(FForm->Panel4->isVisible());
    QVERIFY(Sequence().Line().CommPort.IsOpen());
}

void TWizardFlowTest::detailedLogSwitchDuringLoop() {
    QVERIFY(StartReceiver({"silent"}));
    QVERIFY(EnterPortOnPageTwo());
    TModalAnswerer answerer({QMessageBox::Yes});
    QSize withLog, withoutLog;
    bool logShown = false, logHidden = false;
    TScript script({{[this] { return Sequence().BootEntry().State == BootState::Poll; },
                     [&] {
                         ClickCheckBox(FForm->CheckBox1);
                         withLog = FForm->size();
                         logShown = FForm->GroupBox3->isVisible() && Busy();
                     }},
                    {[] { return true; },
                     [&] {
                         ClickCheckBox(FForm->CheckBox1);
                         withoutLog = FForm->size();
                         logHidden = !FForm->GroupBox3->isVisible() && Busy();
                     }},
                    {[] { return true; }, [this] { FForm->Button3->click(); }}});
    FForm->Button2->click();

    QVERIFY(script.Finished());
    QCOMPARE(withLog, QSize(491, 390 + 614 - 428));
    QVERIFY(logShown);
    QCOMPARE(withoutLog, QSize(491, 390));
    QVERIFY(logHidden);
    QCOMPARE(answerer.Seen(), QStringList{CancelQuestion});  // the loop went on until cancelled
    QCOMPARE(Sequence().BootEntry().State, BootState::Poll);
}

// The receiver hangs up in the middle of the firmware: the page says what happened and what to do,
// the port is released, and Back enters boot mode again.
void TWizardFlowTest::portFailureShowsTheCause() {
    QVERIFY(StartReceiver({"hang-up=100"}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::Ok});
    FForm->Button2->click();

    QVERIFY(answerer.Seen().isEmpty());
    QVERIFY(!Busy());
    const QString failed = "FAILED: Port " + QString::fromStdString(FReceiver->PortPath()) + " failed while ";
    QVERIFY2(ActionText().startsWith("Uploading firmware...\n" + failed), qPrintable(ActionText()));
    QVERIFY(ActionText().contains("Reconnect the receiver and run the upgrade again."));
    SaveScreenshot(*FForm, "qt-page5-port-failed");
    QVERIFY(ActivityLog().contains(failed.mid(8)));
    QVERIFY(!Sequence().Line().CommPort.IsOpen());
    QVERIFY(FForm->Button1->isEnabled());
    QCOMPARE(FForm->ExitStatus(), 1);
}

// A port that does not open: the label keeps its words, the log, the status line and the page add
// the cause and the fix.
void TWizardFlowTest::missingPortSaysWhy() {
    SaveScreenshot(*FForm, "qt-page1-release-notes");
    FForm->Button2->click();
    QTest::keyClicks(FForm->ComboBox2, "/dev/ttyKAVRINnone");
    FForm->Button2->click();

    QCOMPARE(FForm->Label1->text(), QString("Error opening port /dev/ttyKAVRINnone"));
    const QString why = "Error opening port /dev/ttyKAVRINnone: no such device. Check the port name and the cable.";
    QVERIFY2(ActivityLog().contains(why), qPrintable(ActivityLog()));
    QCOMPARE(FForm->StatusBar1Panel1->toolTip().isEmpty() ? FForm->StatusBar1Panel1->text()
                                                          : FForm->StatusBar1Panel1->toolTip(),
             why);
    QVERIFY(FForm->StatusBar1Panel1->text().startsWith("Error opening port"));
    QVERIFY(FForm->Memo5->isVisible());
    QCOMPARE(FForm->Memo5->toPlainText() + "\n", why + "\n" + RecordedIn());
    SaveScreenshot(*FForm, "qt-page3-missing-port");
    QVERIFY(FForm->Button1->isEnabled());
    QVERIFY(!FForm->Button2->isEnabled());
    QCOMPARE(FForm->ExitStatus(), 1);
}

// wrong-count: the failed line on the page, then Back and Next run the actions again to success.
void TWizardFlowTest::wrongCountThenBackAndNextSucceed() {
    QVERIFY(StartReceiver({"wrong-count=1"}));
    QVERIFY(ReachActionsPage());
    ClickCheckBox(FForm->CheckBox3);  // firmware only
    TModalAnswerer answerer({QMessageBox::No});
    FForm->Button2->click();
    QVERIFY2(ActionText().startsWith("Uploading firmware...\nFAILED: Mismatch: uploaded "), qPrintable(ActionText()));
    QVERIFY2(ActionText().endsWith(" received\n" + RecordedIn()), qPrintable(ActionText()));
    QCOMPARE(FForm->ExitStatus(), 1);
    SaveScreenshot(*FForm, "qt-page5-wrong-count");
    QVERIFY(FForm->Button1->isEnabled());
    FForm->Button1->click();
    QVERIFY(FForm->Panel4->isVisible());
    FForm->Button2->click();
    QVERIFY2(ActionText().endsWith(SuccessEnding + RecordedIn()), qPrintable(ActionText()));
    QCOMPARE(FForm->ExitStatus(), 0);
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 1);
    // Both runs in the session's one transcript, in the test's own state folder.
    const std::string transcript = FileText(FForm->TranscriptPath());
    QVERIFY(QString::fromStdString(FForm->TranscriptPath()).startsWith(qEnvironmentVariable("XDG_STATE_HOME")));
    QVERIFY2(transcript.find(" reason  count-differs\n") != std::string::npos, transcript.c_str());
    QVERIFY(transcript.find(" result  FAILED: Mismatch: uploaded ") < transcript.find(" result  Success\n"));
    QVERIFY(transcript.find(" log     Flash succesful!\n") != std::string::npos);
}

// Cancel before "W", answered Yes, then the restart offered and taken: the receiver gets "S".
void TWizardFlowTest::cancelBeforeFlashHandsTheReceiverBack() {
    FFirmware = JoinCrLf(MakeImageLines(0x0800FF00, 3000));
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::Yes});
    TScript script({{[this] { return Sequence().Upload().LinesSent >= 500; }, [this] { FForm->Button3->click(); }}});
    FForm->Button2->click();

    QVERIFY(script.Finished());
    QCOMPARE(answerer.Seen(), QStringList({CancelQuestion, HandBackQuestion}));
    QVERIFY(QTest::qWaitFor([this] { return RestartsSent(FReceiver->Events()) == 1; }, 3000));
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 0);
    QCOMPARE(FForm->ExitStatus(), 3);
}

// Cancel in the flash wait (the flash never reports): asked at once, a yes ends the wait at once
// with the warning, and the receiver is not restarted.
void TWizardFlowTest::cancelInTheFlashWaitAsksAtOnce() {
    QVERIFY(StartReceiver({"flash-fails"}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::Yes});
    QElapsedTimer clock;
    // Well into the wait for a status line that never comes after the failure line.
    TScript script(
        {{[this] { return Busy() && Sequence().Upload().State == UploadState::Flashing; }, [&] { clock.start(); }},
         {[&] { return clock.elapsed() > 1500; },
          [&, this] {
              clock.restart();
              FForm->Button3->click();
          }}});
    FForm->Button2->click();

    QVERIFY(script.Finished());
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(answerer.Seen(),
             QStringList{"Cancel: " + QString::fromStdString(CancelQuestionText(TRunPhase::FlashWritten))});
    QVERIFY2(ActionText().contains("Cancelled\nThe bootloader may still be writing its flash: leave the receiver "
                                   "powered for at least 50 minutes, then run the upgrade again.\n"),
             qPrintable(ActionText()));
    QCOMPARE(RestartsSent(FReceiver->Events()), 0);
    QCOMPARE(FForm->ExitStatus(), 3);
    SaveScreenshot(*FForm, "qt-page5-flash-wait-cancelled");
}

// silent: page 3 says the attempt ended and what the line carried; the advice is gone.
void TWizardFlowTest::silentReceiverPageThreeSaysTheAttemptEnded() {
    QVERIFY(StartReceiver({"silent"}));
    QVERIFY(EnterPortOnPageTwo());
    TFastClockHost fastClock(FHost, 10);
    SetHostServices(&fastClock);
    FForm->Button2->click();
    SetHostServices(&FHost);

    QCOMPARE(Sequence().BootEntry().State, BootState::Failed);
    QVERIFY(FForm->Memo5->isVisible());
    QVERIFY2(FForm->Memo5->toPlainText().startsWith("The attempt to enter boot mode ended: the bootloader did not "
                                                    "answer. The line carried nothing at all"),
             qPrintable(FForm->Memo5->toPlainText()));
    QVERIFY(!FForm->Memo5->toPlainText().contains("switch off the receiver"));
    QVERIFY(!FForm->Memo4->isVisible());
    QCOMPARE(FForm->ExitStatus(), 1);
    SaveScreenshot(*FForm, "qt-page3-silent");
}

// The window closed during the final wait: the question says the restart was sent; No lets the
// wait run to its end.
void TWizardFlowTest::quitDuringTheFinalWaitSaysTheRestartWasSent() {
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    ClickCheckBox(FForm->CheckBox2);  // the settings reset alone
    TModalAnswerer answerer({QMessageBox::No});
    TScript script(
        {{[this] { return Busy() && Sequence().Upload().State == UploadState::Done; }, [this] { FForm->close(); }}});
    TFastClockHost fastClock(FHost, 10);
    SetHostServices(&fastClock);
    FForm->Button2->click();
    SetHostServices(&FHost);

    QVERIFY(script.Finished());
    QCOMPARE(answerer.Seen(), QStringList{QuitDuringRunIn(TRunPhase::FinalWait)});
    QVERIFY(ActionText().endsWith(SuccessEnding + RecordedIn()));
    QCOMPARE(FForm->ExitStatus(), 0);
}

int TWizardFlowTest::RunUntilProgramEnds() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    return QCoreApplication::exec();
}

// Closed from its title bar while the boot-mode loop waits for a silent receiver, and the quit
// answered Yes, the window ends the program at once (not after the loop's 60 seconds), not with
// status 0, and closes the port.
void TWizardFlowTest::closingDuringLoopEndsProgramPromptly() {
    QVERIFY(StartReceiver({"silent"}));
    QVERIFY(EnterPortOnPageTwo());
    TModalAnswerer answerer({QMessageBox::Yes});
    TScript script({{[this] { return Sequence().BootEntry().State == BootState::Poll; }, [this] { FForm->close(); }}});
    QTimer::singleShot(0, FForm->Button2, &QPushButton::click);
    QElapsedTimer clock;
    clock.start();
    const int exitCode = RunUntilProgramEnds();

    QCOMPARE(exitCode, ExitClosedDuringRun);
    QCOMPARE(FForm->ExitStatus(), ExitClosedDuringRun);
    QCOMPARE(answerer.Seen(), QStringList{QuitDuringRun});
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(script.Finished());
    QVERIFY(!FForm->isVisible());
    QVERIFY(!Sequence().Line().CommPort.IsOpen());
    QVERIFY(!Busy());
    QVERIFY(ActivityLog().contains("Closing COM-port " + QString::fromStdString(FReceiver->PortPath())));
    QVERIFY(QTest::qWaitFor([this] { return CountEvents(FReceiver->Events(), "port_closed") == 1; }, 3000));
}

// The title bar's close during the firmware upload asks first. No: the upload goes on as if nothing
// had happened. Yes: the program ends, not with status 0, before the image is whole and without a
// flash, and the receiver sees its port closed.
void TWizardFlowTest::closingDuringUploadAsksFirst() {
    FFirmware = JoinCrLf(MakeImageLines(0x0800FF00, 3000));
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
    int32_t linesAtNo = 0;
    bool goingOnAfterNo = false;
    TScript script(
        {{[this] { return Sequence().Upload().State == UploadState::Sending && Sequence().Upload().LinesSent >= 500; },
          [this] { FForm->close(); }},
         {[&] { return answerer.Seen().size() == 1; }, [&] { linesAtNo = Sequence().Upload().LinesSent; }},
         {[&] { return Sequence().Upload().LinesSent >= linesAtNo + 500; },
          [&, this] {
              goingOnAfterNo = FForm->isVisible() && Busy() && FForm->Panel5->isVisible() &&
                               FForm->Button3->isEnabled() && Sequence().Line().CommPort.IsOpen();
              FForm->close();
          }}});
    QTimer::singleShot(0, FForm->Button2, &QPushButton::click);
    const int exitCode = RunUntilProgramEnds();

    QVERIFY(script.Finished());
    // Once the run has unwound, the receiver (nothing written to its flash) is offered back.
    QCOMPARE(answerer.Seen(), QStringList({QuitDuringRun, QuitDuringRun, HandBackQuestion}));
    QVERIFY(goingOnAfterNo);
    QCOMPARE(exitCode, ExitClosedDuringRun);
    QVERIFY(!FForm->isVisible());
    QVERIFY(Sequence().Upload().LinesSent >= 1000 && Sequence().Upload().LinesSent < 3000);
    QCOMPARE(ActionText(), QString("Uploading firmware...\n"));  // neither cancelled nor done
    QVERIFY(!Sequence().Line().CommPort.IsOpen());
    QVERIFY(!Busy());
    QVERIFY(QTest::qWaitFor([this] { return CountEvents(FReceiver->Events(), "port_closed") == 1; }, 3000));
    QCOMPARE(CountEvents(FReceiver->Events(), "flashed"), 0);
    QCOMPARE(RestartsSent(FReceiver->Events()), 1);
}

// With no loop running, the close asks no quit question; a receiver waiting in its bootloader with
// nothing written is offered back to its station first, and a No leaves it there.
void TWizardFlowTest::closingWithoutLoopOffersTheReceiverBack() {
    QFETCH(bool, restart);
    QVERIFY(StartReceiver({}));
    QVERIFY(ReachActionsPage());
    TModalAnswerer answerer({restart ? QMessageBox::Yes : QMessageBox::No});
    QTimer::singleShot(0, FForm.get(), &QWidget::close);
    const int exitCode = RunUntilProgramEnds();

    QCOMPARE(exitCode, 0);             // the event loop's own end; the program returns ExitStatus()
    QCOMPARE(FForm->ExitStatus(), 3);  // boot mode reached and no upgrade done: unfinished
    QCOMPARE(answerer.Seen(), QStringList{HandBackQuestion});
    QVERIFY(!FForm->isVisible());
    // The receiver logs what it hears as it comes to it.
    QTest::qWait(restart ? 0 : 500);
    QVERIFY(QTest::qWaitFor([&] { return RestartsSent(FReceiver->Events()) == (restart ? 1 : 0); }, 3000));
}

void TWizardFlowTest::closingWithoutLoopOffersTheReceiverBack_data() {
    QTest::addColumn<bool>("restart");
    QTest::newRow("restarted") << true;
    QTest::newRow("left in its bootloader") << false;
}

// A whole upgrade with keys alone: Enter on each page (Next is where the focus rests, or the
// default button), the port typed where the focus is, Tab along the specified keyboard order,
// Space on a check box; Escape during the upload asks to cancel (answered No); Enter on Finish.
void TWizardFlowTest::keysAloneUpgradeToFinish() {
    QVERIFY(StartReceiver({}));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTRY_COMPARE(FocusedName(*FForm), QString("Button2"));  // page 1: no control of its own

    Press(*FForm, Qt::Key_Return);
    QVERIFY(FForm->Panel2->isVisible());
    QTRY_COMPARE(FocusedName(*FForm), QString("ComboBox2"));
    QTest::keyClicks(FForm->focusWidget(), QString::fromStdString(FReceiver->PortPath()));
    QVERIFY(FForm->Button2->isEnabled());

    Press(*FForm, Qt::Key_Return);  // runs the boot-mode loop
    QVERIFY(FForm->Panel3->isVisible() && Sequence().BootEntry().State == BootState::Established);
    QTRY_COMPARE(FocusedName(*FForm), QString("Button2"));  // after "Boot mode established!", not Cancel

    Press(*FForm, Qt::Key_Return);
    QVERIFY(FForm->Panel4->isVisible());
    QTRY_COMPARE(FocusedName(*FForm), QString("CheckBox2"));
    // Page 4 in the keyboard order: its actions, then the window's own components, round again.
    QCOMPARE(TabStops(*FForm, 6),
             QStringList({"CheckBox3", "Button1", "Button2", "Button3", "CheckBox1", "CheckBox2"}));
    Press(*FForm, Qt::Key_Space);
    QVERIFY(!FForm->CheckBox2->isChecked());
    Press(*FForm, Qt::Key_Space);
    QVERIFY(FForm->CheckBox2->isChecked());

    TModalAnswerer answerer({QMessageBox::No});
    TScript script(
        {{[this] { return Sequence().Upload().State == UploadState::Sending && Sequence().Upload().LinesSent >= 100; },
          [this] { Press(*FForm, Qt::Key_Escape); }}});
    TFastClockHost fastClock(FHost, 10);
    SetHostServices(&fastClock);
    Press(*FForm, Qt::Key_Return);  // Next, the default button, from the check box: both runs and the wait
    SetHostServices(&FHost);

    QVERIFY(script.Finished());
    QCOMPARE(answerer.Seen(), QStringList{CancelQuestion});
    QVERIFY(ActionText().endsWith(SuccessEnding + RecordedIn()));
    QTRY_COMPARE(FocusedName(*FForm), QString("Button2"));
    QCOMPARE(FForm->Button2->text(), QString("Finish"));
    Press(*FForm, Qt::Key_Return);
    QVERIFY(!FForm->isVisible());
    QCOMPARE(FileText(SavedImagePath()), FSettingsReset);
}

// The window destroyed on the X display by another program, not closed: the window system's notice
// reaches the program as the toolkit hands it to native event filters. During the boot-mode loop
// (a silent receiver) or idle on the actions page, the program ends and releases the port.
void TWizardFlowTest::destroyedWindowEndsProgramAndReleasesPort_data() {
    QTest::addColumn<bool>("duringLoop");
    QTest::newRow("during the boot-mode loop") << true;
    QTest::newRow("idle, port open") << false;
}

void TWizardFlowTest::destroyedWindowEndsProgramAndReleasesPort() {
    QFETCH(bool, duringLoop);
    auto destroyNotice = [this] {
        xcb_destroy_notify_event_t notice{};
        notice.response_type = XCB_DESTROY_NOTIFY;
        notice.event = notice.window = static_cast<xcb_window_t>(FForm->winId());
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &notice, &result);
    };
    std::unique_ptr<TScript> script;
    if (duringLoop) {
        QVERIFY(StartReceiver({"silent"}));
        QVERIFY(EnterPortOnPageTwo());
        script = std::make_unique<TScript>(std::vector<TScript::TStep>{
            {[this] { return Sequence().BootEntry().State == BootState::Poll; }, destroyNotice}});
        QTimer::singleShot(0, FForm->Button2, &QPushButton::click);
    } else {
        QVERIFY(StartReceiver({}));
        QVERIFY(ReachActionsPage());
        QVERIFY(Sequence().Line().CommPort.IsOpen());
        QTimer::singleShot(0, destroyNotice);
    }
    QElapsedTimer clock;
    clock.start();
    const int exitCode = RunUntilProgramEnds();

    QCOMPARE(exitCode, ExitClosedDuringRun);  // gone during a run or with boot mode reached: not a success
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(!script || script->Finished());
    QVERIFY(!Sequence().Line().CommPort.IsOpen());
    QVERIFY(!Busy());
    QVERIFY(ActivityLog().contains("Closing COM-port " + QString::fromStdString(FReceiver->PortPath())));
    QVERIFY(QTest::qWaitFor([this] { return CountEvents(FReceiver->Events(), "port_closed") == 1; }, 3000));
}

int main(int argc, char** argv) { return RunWindowTests<TWizardFlowTest>(argc, argv); }

#include "WizardFlowTest.moc"
