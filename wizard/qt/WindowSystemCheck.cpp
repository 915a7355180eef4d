/*
 * Turns a failure to open the window system into a plain message and exit status 1.
 * MissingDisplayMessage judges by the environment alone; after it, TWindowSystemGuard makes
 * HoldOrEnd Qt's message handler, which collects messages in Held until End replays them or a
 * fatal one ends the process. A handler has no object of its own, so Held and PassOn are shared by
 * the whole file and one guard at a time may be active.
 */
#include "wizard/qt/WindowSystemCheck.h"

#include <QtCore/QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const CommandLineHint =
    "To upgrade without a desktop, use the command line: kavrin-upgrade-cli --port NAME\n"
    "(kavrin-upgrade-cli --help tells more).\n";

// A variable set to an empty text counts as not set.
bool IsSet(TEnvironmentLookup lookup, const char* name) {
    const char* value = lookup(name);
    return value != nullptr && value[0] != '\0';
}

struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};

QtMessageHandler PassOn = nullptr;  // the handler before the guard; nullptr: the toolkit's own
std::vector<THeldMessage> Held;

std::string FirstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString(); }

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // The category is copied because the context's pointers are good only during this call.
        Held.push_back({type, QByteArray(context.category ? context.category : "default"), text});
        return;
    }
    // The toolkit would abort after this message: the window system could not be opened.
    std::string reason = FirstLine(text);
    for (const THeldMessage& message : Held) {
        if (message.Category.startsWith("qt.qpa")) {
            reason = FirstLine(message.Text);
            break;
        }
    }
    std::fputs(NoWindowSystemMessage(reason).c_str(), stderr);
    // _Exit neither flushes streams nor runs destructors, so the message is pushed out first.
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::string MissingDisplayMessage(TEnvironmentLookup lookup) {
    if (IsSet(lookup, "DISPLAY") || IsSet(lookup, "WAYLAND_DISPLAY") || IsSet(lookup, "QT_QPA_PLATFORM")) return {};
    return std::string(
               "kavrin-upgrade: no display to open the wizard's window on (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set).\n") +
           CommandLineHint;
}

std::string NoWindowSystemMessage(const std::string& reason) {
    return "kavrin-upgrade: cannot open the wizard's window: " + reason + "\n" + CommandLineHint;
}

TWindowSystemGuard::TWindowSystemGuard() : FActive(true) { PassOn = qInstallMessageHandler(HoldOrEnd); }

void TWindowSystemGuard::End() {
    if (!FActive) return;
    FActive = false;
    qInstallMessageHandler(PassOn);
    // With the old handler back and Held emptied, a message raised during the replay goes straight
    // out.
    std::vector<THeldMessage> held;
    held.swap(Held);
    for (const THeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.constData());
        if (PassOn != nullptr)
            PassOn(message.Type, context, message.Text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(message.Type, context, message.Text)));
    }
}
