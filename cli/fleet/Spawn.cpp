/*
 * Starts a child through posix_spawn with both output pipes made beforehand. The file actions and
 * attributes describe what is done in the child before the program runs; the parent keeps only the
 * read ends, which the caller receives in spawned together with the process id.
 */
#include "cli/fleet/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

bool SpawnWithPipes(const std::string& program, const std::vector<std::string>& args, bool ownProcessGroup,
                    TSpawned& spawned, std::string& error) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these ends out of other children, where a stray write end would stop the
    // pipe from ever reaching its end. The copies dup2 makes in the child do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // As long as the parent held a write end, reading would never report the end of the child's
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (result != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // posix_spawn returns its error number, so errno is not consulted.
        error = std::strerror(result);
        return false;
    }
    spawned = {pid, outPipe[0], errPipe[0]};
    return true;
}
