// One session of the command line as its outputs see it. The terminal (stdout's activity log and
// stderr's display), the --log transcript and the --json lines each receive the same events, so
// they can never tell different stories.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/output/ProgressText.h"
#include "cli/output/ReplyWaitText.h"
#include "procedures/AfterRestart.h"

// An image the session will send, in the figures of --check-file, so that a record tells which
// firmware a receiver got.
struct TSentImage {
    std::string Run;     // "firmware" or "settings-reset", as the progress names the runs
    std::string Source;  // "built-in", or the file's path as given
    int64_t Size = 0;    // bytes
    int32_t RecordLines = 0;
    uint64_t DataBytes = 0;
    uint32_t Crc32 = 0;  // of the data bytes
    // Whether a trusted key's signature was checked over these bytes (a built-in image is trusted
    // as part of the program); false for an image file sent with --unsigned.
    bool Verified = true;
    std::string KeyId;      // the key that signed an image file, as minisign prints it
    std::string KeySource;  // "built-in primary", "built-in backup", "local FILE"; "program" for a built-in image
    std::string Version;    // the signature's version word
    std::string Blake2b;    // BLAKE2b-512 of the image bytes sent, lower-case hex
};

// "WARNING: the firmware file X is sent without a signature check (--unsigned)".
std::string UnverifiedWarning(const TSentImage& image);

struct TSessionStart {
    std::string CommandLine;  // as typed, quoted where a shell would need it
    std::string Version;
    std::string Port;                // as given; empty for commands without a port
    std::string Path;                // the device path it names
    std::vector<TSentImage> Images;  // in the order of the runs; empty when they could not be prepared
};

// Why the receiver was sent "S" in a session, as one word for the records.
namespace RestartedBy {
constexpr const char* Upgrade = "upgrade";                 // the last upload's own "S"
constexpr const char* Cancel = "cancelled";                // handed back after a cancel before the flash command
constexpr const char* Failure = "failed";                  // handed back after a failure before the flash command
constexpr const char* RestartCommand = "restart-command";  // --restart
}  // namespace RestartedBy

struct TSessionResult {
    TSessionResult() = default;
    TSessionResult(int exitStatus, std::string line, std::string reason)
        : ExitStatus(exitStatus), Line(std::move(line)), Reason(std::move(reason)) {}

    int ExitStatus = 0;
    std::string Line;              // "Upgrade complete: ..." or "FAILED: ..."
    std::string Reason;            // why it did not succeed, as one word ("count-differs"); "" after a success
    TAfterRestart AfterRestart{};  // what the line carried after the receiver's restart; Listened false: not listened
    bool Restarted = false;        // the receiver was sent "S" and left its bootloader
    std::string RestartedBecause;  // when Restarted: one of RestartedBy
    int Attempt = 0;               // the attempt the result came from, from 1; 0 when none was made
};

// A further attempt at the upgrade begins.
struct TAttemptStart {
    int Attempt = 2;
    int Attempts = 2;  // the most there will be
};

class TRunOutput {
public:
    virtual ~TRunOutput() = default;
    virtual void Start(const TSessionStart&) {}
    virtual void Log(const std::string&) {}     // an activity-log line, without its line end
    virtual void Action(const std::string&) {}  // a current-action text, without its line end
    // What the wizard's page says besides (the waiting notice, the power-cycle advice) and what the
    // command line adds (the diagnosis of a silent line, a cancel under way).
    virtual void Notice(const std::string&) {}
    virtual void Status(const std::string&) {}  // the status line's new text
    virtual void BootWait(int /*seconds*/, int /*limitSeconds*/) {}
    // A wait for the bootloader's reply, once a second while it lasts; the next progress ends it.
    virtual void ReplyWait(const TReplyWait&) {}
    virtual void Progress(const TProgress&) {}
    virtual void Error(const std::string&) {}
    virtual void Result(const TSessionResult&) {}
    virtual void Attempt(const TAttemptStart&) {}
};

// Hands every event to each output in turn, and keeps the last activity-log line: the reason a
// failed run gives.
class TRunOutputs final : public TRunOutput {
public:
    void Add(TRunOutput& output) { FOutputs.push_back(&output); }
    const std::string& LastLog() const { return FLastLog; }

    void Start(const TSessionStart& start) override;
    void Log(const std::string& line) override;
    void Action(const std::string& text) override;
    void Notice(const std::string& text) override;
    void Status(const std::string& text) override;
    void BootWait(int seconds, int limitSeconds) override;
    void ReplyWait(const TReplyWait& wait) override;
    void Progress(const TProgress& progress) override;
    void Error(const std::string& text) override;
    void Result(const TSessionResult& result) override;
    void Attempt(const TAttemptStart& attempt) override;

private:
    std::vector<TRunOutput*> FOutputs;
    std::string FLastLog;
};
