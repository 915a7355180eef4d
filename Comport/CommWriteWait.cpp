#include "Comport/CommWriteWait.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace CommWriteWait {

namespace {
THook installed = nullptr;
// Per thread: the port is used from one thread, but a test may run a second one.
thread_local std::exception_ptr stopped;
thread_local bool running = false;
// When the hook last ran, on the backends' clock; empty before its first run.
thread_local std::optional<int64_t> lastRunMs;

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

void SetHook(THook hook) {
    installed = hook;
    lastRunMs.reset();
}

TPacer::TPacer(int64_t startMs) : FStartMs(startMs), FDueMs(startMs + HookEveryMs) {
    // Due HookEveryMs after the last run (or the first wait), but not before this write has waited;
    // a clock that reads earlier than that (another clock) starts afresh.
    if (!lastRunMs || *lastRunMs > startMs) lastRunMs = startMs;
    FDueMs = std::max(*lastRunMs + HookEveryMs, startMs + 1);
}

bool TPacer::Pace(int64_t nowMs) {
    // A write that has not waited a millisecond runs no messages, whenever they ran last.
    if (nowMs < FDueMs || nowMs <= FStartMs) return !stopped;
    FDueMs = nowMs + HookEveryMs;
    lastRunMs = nowMs;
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
