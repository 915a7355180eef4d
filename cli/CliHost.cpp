#include "cli/CliHost.h"

#include <csignal>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t signalCount = 0;
volatile std::sig_atomic_t announceExit = 0;

void OnTerminationSignal(int signalNumber) {
    if (signalCount > 0) {
        if (announceExit) {
            static const char lineEnd[] = "\n";
#ifdef _WIN32
            (void)_write(2, lineEnd, 1);
#else
            (void)!write(STDERR_FILENO, lineEnd, 1);
#endif
        }
        _exit(TCliHost::ImmediateExitStatus);
    }
    signalCount = 1;
#ifdef _WIN32
    // The C runtime resets the handler before it calls it.
    std::signal(signalNumber, OnTerminationSignal);
#else
    (void)signalNumber;
#endif
}

void Install(void (*handler)(int)) {
#ifdef _WIN32
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
#else
    struct sigaction action {};
    action.sa_handler = handler;
    // Neither signal interrupts the handler of the other: a SIGTERM that lands while the first
    // SIGINT is being taken is then the second, as it should be.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Interrupted reads and writes of the port carry on; the flag is looked at between steps.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

}  // namespace

TCliHost::TCliHost(bool announceImmediateExit) {
    signalCount = 0;
    announceExit = announceImmediateExit ? 1 : 0;
    Install(OnTerminationSignal);
}

TCliHost::~TCliHost() { Install(SIG_DFL); }

int32_t TCliHost::ClockMs() { return SystemHostServices().ClockMs(); }

void TCliHost::Sleep(uint32_t milliseconds) { SystemHostServices().Sleep(milliseconds); }

void TCliHost::ProcessMessages() {
    if (signalCount > 0 && FCancelAction) FCancelAction();
}

bool TCliHost::CancelSignalled() const { return signalCount > 0; }

void TCliHost::SetCancelAction(std::function<void()> action) { FCancelAction = std::move(action); }
