// Where a request to cancel a run comes from: SIGINT/SIGTERM in the program, a test's hand in the
// tests. The run installs the action that presses Cancel; the source calls it from the loops'
// message processing, never from a signal handler.
#pragma once

#include <functional>

class TCancelSource {
public:
    virtual ~TCancelSource() = default;
    virtual bool CancelSignalled() const = 0;
    virtual void SetCancelAction(std::function<void()> action) = 0;
};
