// The first line a child process prints on a pipe: both the simulator and the device server's
// bridge print their port name once they are ready, and the tests wait for it.
#pragma once

#include <string>

namespace kavrin::sim::test {

enum class FirstLineResult { Read, TimedOut, Ended };

// Reads from fd until a line end has come or timeoutMs have passed; line gets the text before the
// line end. Ended when the writer closed the pipe (or the read failed) first.
FirstLineResult ReadFirstLine(int fd, int timeoutMs, std::string& line);

}  // namespace kavrin::sim::test
