// Where a request to end a run comes from: SIGINT, SIGTERM or SIGHUP in the program, a test's hand
// in the tests. A first request cancels; a second ends the run at once. The run installs the action
// that takes them up; the source calls it from the loops' message processing on every pass,
// requested or not, never from a signal handler.
#pragma once

#include <functional>

class TCancelSource {
public:
    virtual ~TCancelSource() = default;
    virtual bool CancelSignalled() const = 0;
    virtual bool EndAtOnceSignalled() const = 0;
    virtual void SetMessageAction(std::function<void()> action) = 0;
};
