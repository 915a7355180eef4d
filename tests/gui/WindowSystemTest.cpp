// The wizard without a window system: a plain message that points to the command line and exit
// status 1, never the toolkit's abort. The real program, started with the environments it meets.
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <map>
#include <string>

#include "wizard/WizardCommandLine.h"
#include "wizard/qt/WindowSystemCheck.h"

// Each _data slot fills the table for the test slot of the same name. The first pair calls the
// check inside this process with a made-up environment; the other two start the real program with
// an environment of their own making.
class TWindowSystemTest : public QObject {
    Q_OBJECT
private slots:
    void displayNamedOrPlatformChosen_data();
    void displayNamedOrPlatformChosen();
    void programWithoutWindowSystem_data();
    void programWithoutWindowSystem();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
};

namespace {
// The variables that Lookup finds, in place of the process's own. The pointers it hands out stay
// good until the map next changes.
std::map<std::string, std::string> Environment;
const char* Lookup(const char* name) {
    const auto found = Environment.find(name);
    // As with getenv, null means not set, while a variable set to nothing gives a pointer to an
    // empty string; the rows "nothing" and "empty display" cover the two.
    return found == Environment.end() ? nullptr : found->second.c_str();
}
}  // namespace

void TWindowSystemTest::displayNamedOrPlatformChosen_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enough");
    QTest::newRow("nothing") << ""
                             << "" << false;
    QTest::newRow("X display") << "DISPLAY"
                               << ":3" << true;
    QTest::newRow("Wayland display") << "WAYLAND_DISPLAY"
                                     << "wayland-0" << true;
    QTest::newRow("platform chosen") << "QT_QPA_PLATFORM"
                                     << "offscreen" << true;
    QTest::newRow("empty display") << "DISPLAY"
                                   << "" << false;
    QTest::newRow("something else") << "TERM"
                                    << "xterm" << false;
}

void TWindowSystemTest::displayNamedOrPlatformChosen() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, enough);
    Environment.clear();
    // The row "nothing" has no variable name and leaves the map empty.
    if (!variable.isEmpty()) Environment[variable.toStdString()] = value.toStdString();
    const std::string message = MissingDisplayMessage(Lookup);
    QCOMPARE(message.empty(), enough);
    if (!enough) QVERIFY(message.find("kavrin-upgrade-cli --port NAME") != std::string::npos);
}

void TWindowSystemTest::programWithoutWindowSystem_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("says");
    QTest::newRow("empty environment") << QStringList{} << "no display to open the wizard's window on";
    QTest::newRow("X chosen, no display")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << "cannot open the wizard's window: could not connect to display";
    QTest::newRow("platform not installed") << QStringList{"QT_QPA_PLATFORM=nosuchplatform"}
                                            << "cannot open the wizard's window: Could not find the Qt platform plugin";
}

void TWindowSystemTest::programWithoutWindowSystem() {
    QFETCH(QStringList, environment);
    QFETCH(QString, says);
    // A default-constructed environment is empty, so the program does not inherit the display or
    // platform setting the test itself runs with.
    QProcessEnvironment variables;
    // The first '=' splits name and value: "QT_QPA_PLATFORM=xcb" gives QT_QPA_PLATFORM and xcb,
    // and a further '=' would stay in the value.
    for (const QString& assignment : environment)
        variables.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    QProcess program;
    program.setProcessEnvironment(variables);
    program.start(KAVRIN_UPGRADE_BINARY, {});
    QVERIFY(program.waitForFinished(60000));
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    // An abort would show as CrashExit; the exit code has a meaning only after a normal exit, so
    // this comes first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(error.startsWith("kavrin-upgrade: " + says), qPrintable(error));
    QVERIFY2(error.endsWith("kavrin-upgrade-cli --port NAME\n(kavrin-upgrade-cli --help tells more).\n"),
             qPrintable(error));
    // The ending checked above holds two line breaks, so just one stands before it: a message of
    // three lines, with no toolkit output added.
    QCOMPARE(error.count('\n'), 3);
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

// The wizard's own options answer on stdout in the shared words, with no display and no
// platform; the toolkit's own options beside them are no mistake.
void TWindowSystemTest::helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");
    const QString help = QString::fromStdString(WizardHelpText());
    const QString version = QString::fromStdString(WizardVersionText());
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-V") << QStringList{"-V"} << version;
    // --help takes precedence though --version comes first.
    QTest::newRow("help wins") << QStringList{"--version", "--help"} << help;
    // x.qss is the value of -stylesheet and must not be taken for a mistaken argument.
    QTest::newRow("beside a toolkit option") << QStringList{"-stylesheet", "x.qss", "--version"} << version;
}

void TWindowSystemTest::helpAndVersionNeedNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment());
    program.start(KAVRIN_UPGRADE_BINARY, arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), answer);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
}

// Creates a QCoreApplication only, so the test can itself run without a display.
QTEST_GUILESS_MAIN(TWindowSystemTest)

#include "WindowSystemTest.moc"
