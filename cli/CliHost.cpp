#include "cli/CliHost.h"

#include <csignal>
#include <cstdlib>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t signalCount = 0;
volatile std::sig_atomic_t liveLineShown = 0;

#ifndef _WIN32
void OnStuck(int) {
    if (liveLineShown) {
        static const char lineEnd[] = "\n";
        (void)!write(STDERR_FILENO, lineEnd, 1);
    }
    _exit(TCliHost::StuckExitStatus);
}
#endif

void OnTerminationSignal(int signalNumber) {
    if (signalCount < 2) signalCount = signalCount + 1;
#ifdef _WIN32
    // The C runtime resets the handler before it calls it.
    std::signal(signalNumber, OnTerminationSignal);
#else
    (void)signalNumber;
    if (signalCount == 2) alarm(TCliHost::StuckExitSeconds);
#endif
}

#ifdef _WIN32
void Install(void (*handler)(int)) {
    // A console has no hang-up signal; closing it ends the process.
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

void Restore() { Install(SIG_DFL); }
#else
const int TakenSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};
struct sigaction previous[sizeof TakenSignals / sizeof TakenSignals[0]];

void Install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // None of the signals interrupts the handler of another: a SIGTERM that lands while the first
    // SIGINT is being counted is then the second, as it should be.
    sigemptyset(&action.sa_mask);
    for (const int blocked : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, blocked);
    // Interrupted reads and writes of the port carry on; the count is looked at between them.
    action.sa_flags = SA_RESTART;
    struct sigaction stuck {};
    stuck.sa_handler = OnStuck;
    sigemptyset(&stuck.sa_mask);
    for (size_t i = 0; i < sizeof TakenSignals / sizeof TakenSignals[0]; ++i) {
        const int taken = TakenSignals[i];
        sigaction(taken, nullptr, &previous[i]);
        // Started under nohup: a hang-up is to be ignored, and stays so.
        if (taken == SIGHUP && previous[i].sa_handler == SIG_IGN) continue;
        sigaction(taken, taken == SIGALRM ? &stuck : &action, nullptr);
    }
}

void Restore() {
    alarm(0);
    for (size_t i = 0; i < sizeof TakenSignals / sizeof TakenSignals[0]; ++i)
        sigaction(TakenSignals[i], &previous[i], nullptr);
}
#endif

}  // namespace

TCliHost::TCliHost(bool liveLine) {
    signalCount = 0;
    liveLineShown = liveLine ? 1 : 0;
    Install(OnTerminationSignal);
}

TCliHost::~TCliHost() { Restore(); }

int32_t TCliHost::ClockMs() { return SystemHostServices().ClockMs(); }

void TCliHost::Sleep(uint32_t milliseconds) { SystemHostServices().Sleep(milliseconds); }

void TCliHost::ProcessMessages() {
    if (FMessageAction) FMessageAction();
}

bool TCliHost::CancelSignalled() const { return signalCount > 0; }

bool TCliHost::EndAtOnceSignalled() const { return signalCount > 1; }

void TCliHost::SetMessageAction(std::function<void()> action) { FMessageAction = std::move(action); }
