/*
 * Counts the entries of /proc/self/fd, including the one opendir itself holds, so compare counts
 * rather than trust one alone.
 */
#include "tests/pty_comm/PtyCommFixture.h"

#include <dirent.h>

size_t OpenDescriptorCount() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    size_t count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count;
}
