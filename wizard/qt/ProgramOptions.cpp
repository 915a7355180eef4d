#include "wizard/qt/ProgramOptions.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QStringList>

#include "wizard/WizardCommandLine.h"

namespace {
QCommandLineOption OptionOf(const TWizardOption& option) {
    return QCommandLineOption(QStringList{QString::fromLatin1(option.Short), QString::fromLatin1(option.Long)},
                              QString::fromLatin1(option.Description));
}
}  // namespace

std::string ProgramOptionsAnswer(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) arguments << QString::fromLocal8Bit(argv[index]);
    QCommandLineParser parser;
    // The toolkit's own options are single-dash words (-platform, -stylesheet): read as such, they
    // are never taken for -h or -V.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = OptionOf(WizardHelpOption);
    const QCommandLineOption version = OptionOf(WizardVersionOption);
    parser.addOption(help);
    parser.addOption(version);
    // Unknown options are the toolkit's: parse() reports them, and they are left to it.
    parser.parse(arguments);
    if (parser.isSet(help)) return WizardHelpText();
    if (parser.isSet(version)) return WizardVersionText();
    return {};
}
