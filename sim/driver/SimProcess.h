#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "EventLogReader.h"

namespace kavrin::sim::test {

// A kavrin-sim child process in a private temporary folder, with its port
// linked at <folder>/port and its event log at <folder>/events.jsonl.
class SimProcess {
public:
    SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();  // stops it if still running, removes the folder

    // A file name inside the private folder.
    std::string Path(const std::string& name) const;

    // Starts it with `args` (plus --link and --events) and waits for the port
    // path it prints. False with Error() set if it did not come up.
    bool Start(const std::vector<std::string>& args);
    const std::string& PortPath() const { return FPortPath; }
    const std::string& Error() const { return FError; }

    // Waits for it to exit by itself; `status` as from waitpid.
    bool WaitExit(double timeoutSeconds, int& status);
    // SIGTERM and wait.
    void Stop();
    // Holds it still (SIGSTOP) and lets it go on (SIGCONT): a machine too busy to run it for a
    // while, made to happen exactly where a test wants it.
    void Pause();
    void Resume();
    // SIGTERM; true if it then exited with status 0 and removed its link.
    bool StopCleanly();

    std::vector<LoggedEvent> Events() const { return ReadEvents(Path("events.jsonl")); }
    // Waits until the log shows `total` bytes received in all. Lets a test
    // switch the line rate only after the simulator has read what was sent at
    // the old one, however loaded the machine is.
    bool WaitForReceived(long long total, double timeoutSeconds) const;
    // The event log as text, for failure messages.
    std::string EventDump() const;

private:
    std::string FFolder;
    std::string FPortPath;
    std::string FError;
    pid_t FPid = -1;
    int FStdoutFd = -1;
};

}  // namespace kavrin::sim::test
