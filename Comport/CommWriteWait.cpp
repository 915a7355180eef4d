#include "Comport/CommWriteWait.h"

#include <exception>

namespace CommWriteWait {

namespace {
THook installed = nullptr;
// Per thread: the port is used from one thread, but a test may run a second one.
thread_local std::exception_ptr stopped;
thread_local bool running = false;

// Runs the hook once; false when it threw (now or in an earlier slice of this write).
bool RunHook() {
    if (stopped) return false;
    // A write made from inside the hook (an event handler writing) waits without it.
    if (installed == nullptr || running) return true;
    running = true;
    try {
        installed();
    } catch (...) {
        stopped = std::current_exception();
    }
    running = false;
    return !stopped;
}
}  // namespace

void SetHook(THook hook) { installed = hook; }

bool TPacer::Pace(int64_t nowMs) {
    if (nowMs < FDueMs) return !stopped;
    FDueMs = nowMs + HookEveryMs;
    return RunHook();
}

TWriteScope::TWriteScope() { stopped = nullptr; }

TWriteScope::~TWriteScope() { stopped = nullptr; }

void TWriteScope::Finish() {
    if (!stopped) return;
    std::exception_ptr thrown = stopped;
    stopped = nullptr;
    std::rethrow_exception(thrown);
}

}  // namespace CommWriteWait
