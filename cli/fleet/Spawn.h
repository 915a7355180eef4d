// Starting a program with stdin empty and stdout and stderr through pipes, its signals at their
// default actions and none blocked, whatever the starting program ignores or blocks. The supervisor
// starts each receiver's run this way, in a process group of its own so that a Ctrl-C on the
// terminal reaches the supervisor alone; the tests start the command line the same way.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct TSpawned {
    pid_t Pid = -1;
    int Out = -1;  // read end of the child's stdout
    int Err = -1;  // read end of the child's stderr
};

// args[0] is the program's name as it sees it. False with the reason when it could not start;
// nothing is left open then.
bool SpawnWithPipes(const std::string& program, const std::vector<std::string>& args, bool ownProcessGroup,
                    TSpawned& spawned, std::string& error);
