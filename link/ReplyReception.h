// Reply reception: turns the bytes arriving on the port into reply lines, waits a bounded time for
// a line that begins with a given prefix, and drains what the receiver still sends before an upload.
// CR and LF each end a line and are never stored; an empty line is never taken as a reply.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/comm.h"
#include "link/ReceptionTap.h"

// A reply line keeps at most this many bytes; the rest of a longer line is read and dropped, so a
// receiver that sends endlessly without a line end cannot exhaust memory.
constexpr size_t MaxReplyLineBytes = 4096;
// One ReadReplyLine call reads at most this many bytes before it returns: under 90 ms of a line at
// 115200 baud. A receiver that sends endlessly can then neither hold a wait past its limit nor keep
// the wait from letting the host's messages run.
constexpr size_t ReadReplyLineMaxBytes = 1024;

// What reply reception keeps from one call to the next on one line, and who listens to the bytes
// it reads. The upgrade session holds one; every reception of a run goes through it.
struct TReplyReception {
    // The last reception ended a line: the next one starts a new text.
    int32_t ReplyLineDone = 0;
    // Hears every byte read, as it is read and whatever becomes of it: kept in a reply line,
    // passed over with a line of another prefix, or dropped past the length limit of a line.
    // Reception itself never looks at what it does. Null while nobody listens.
    TReceptionTap* Tap = nullptr;
};

// Appends the arriving bytes to text. Returns 1 when this call ended a line (text holds the whole
// line), 0 when no further byte came within the port's read time-out (text holds the part so far).
int ReadReplyLine(TReplyReception& reception, std::string& text, TCommPort& port);

// Sets the three read time-outs (ms) and no write time-out. A failure is logged, never thrown.
void SetReadTimeouts(TCommPort& port, int interval, int multiplier, int constant);

// Waits up to limit seconds for a non-empty line beginning with prefix (an empty prefix means any
// data; completeLine = 0 accepts a partial line). Returns 1 with the line in reply, or 0 at the
// limit. shownSeconds = -1 shows this wait's own seconds in the waiting message, any other value
// is shown as it is.
int WaitForReply(TReplyReception& reception, std::string& reply, std::string prefix, float limit, int completeLine,
                 TCommPort& port, int shownSeconds);

enum class TFlushResult {
    Quiet,          // the line fell quiet and the time-outs were restored
    KeptArriving,   // data kept arriving for more than 5 s
    RestoreFailed,  // the port refused its time-outs back
};

// Drains pending input until the line has been quiet for 0.5 s.
TFlushResult FlushInput(TReplyReception& reception, TCommPort& port);

// The activity-log line that told a failed drain.
const char* FlushFailureText(TFlushResult result);
