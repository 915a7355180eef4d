// What the program says after listening to a line that stayed silent after the receiver's restart,
// as the fake lines of the tests do.
#pragma once

#include <string>

#include "procedures/AfterRestart.h"

inline std::string NothingHeardText() {
    TAfterRestart silent;
    silent.Listened = true;
    return DescribeAfterRestart(silent);
}
