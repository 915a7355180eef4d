/*
 * Gives each exit status a rank and keeps the status that ranks higher; on a tie the first one
 * stays.
 */
#include "cli/fleet/ExitOrder.h"

#include "cli/ExitStatus.h"

namespace {

int Rank(int status) {
    switch (status) {
        case ExitSuccess: return 0;
        case ExitUsage: return 1;
        case ExitCancelled: return 2;
        case ExitFailed: return 3;
        case ExitPortError: return 4;
        default: return 3;
    }
}

}  // namespace

int MoreSerious(int first, int second) { return Rank(second) > Rank(first) ? second : first; }
