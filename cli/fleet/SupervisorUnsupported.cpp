// Systems without child processes of the POSIX kind: several ports are refused before any is touched.
#include "cli/ExitStatus.h"
#include "cli/fleet/Supervisor.h"

int RunMany(const TCliOptions&, TOutputStream&, TOutputStream& err) {
    err.Write("kavrin-upgrade-cli: several ports at once are not available on this system; name one port\n");
    return ExitUsage;
}
