// Bytes from a pipe cut into lines; a last line without a line feed comes out at the end. A line
// feed after a carriage return ends the line as well (a run's text output on Windows).
#pragma once

#include <cstddef>
#include <string>

class TLineBuffer {
public:
    void Add(const char* data, size_t size) { FPending.append(data, size); }
    // The next complete line without its line end; false when none is complete.
    bool Next(std::string& line);
    // What is left once the pipe is closed.
    bool Rest(std::string& line);

private:
    std::string FPending;
};
