// What runs while a write waits for the device to take its bytes. A device takes only what its
// transmit queue holds (a pseudo-terminal about 18 KB, 1.6 s at 115200 baud); a write that waits for
// room would hold the program's window for that long. The backends therefore wait in slices and run
// the hook between them. Installing the host's services installs their message pump as the hook
// (from above: this layer knows nothing of windows).
//
// The write's own time limit is untouched: the slices only divide the wait, and a write cut short by
// its limit returns as before. A hook that throws stops the write at its next slice (the bytes taken
// so far are sent, the rest is not), and the exception then leaves WriteString as if the hook had
// been called there.
#pragma once

#include <cstdint>

namespace CommWriteWait {

// The longest a write waits before the hook runs again.
constexpr uint32_t HookEveryMs = 40;

using THook = void (*)();
// Installs the hook for every port; nullptr: writes wait without it. The first write that waits runs
// it HookEveryMs into its wait.
void SetHook(THook hook);

// When the hook is next due during one write, on whatever millisecond clock the backend waits by.
// The backend waits for room no longer than MsUntilDue, then calls Pace; its own time limit it
// keeps itself. The hook is due HookEveryMs after it last ran, whichever write that was in: a text
// goes out as many short writes (one a record line), each of which may wait a little.
class TPacer {
public:
    explicit TPacer(int64_t startMs);
    int64_t MsUntilDue(int64_t nowMs) const { return FDueMs > nowMs ? FDueMs - nowMs : 0; }
    // Called after every wait, also the one after which the write ended: runs the hook when it is
    // due and the write has waited at all. False when the hook has asked the write to stop: the
    // backend then returns as if the write's limit had passed.
    bool Pace(int64_t nowMs);

private:
    int64_t FStartMs;
    int64_t FDueMs;
};

// Around one write of the port: clears what an earlier write's hook left, and passes on, after the
// write, what this write's hook threw.
class TWriteScope {
public:
    TWriteScope();
    ~TWriteScope();
    TWriteScope(const TWriteScope&) = delete;
    TWriteScope& operator=(const TWriteScope&) = delete;
    // Rethrows what the hook threw during the write, if anything.
    void Finish();
};

}  // namespace CommWriteWait
