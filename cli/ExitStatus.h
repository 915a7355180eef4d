// The exit statuses of kavrin-upgrade-cli, for scripts.
#pragma once

enum TExitStatus : int {
    ExitSuccess = 0,    // every chosen action done
    ExitFailed = 1,     // boot mode not established, or a run failed
    ExitUsage = 2,      // bad command line or image file; the port was not touched
    ExitCancelled = 3,  // SIGINT or SIGTERM
    ExitPortError = 4,  // the serial port could not be opened or failed during the run
};
