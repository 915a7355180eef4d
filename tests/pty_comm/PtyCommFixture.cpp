#include "tests/pty_comm/PtyCommFixture.h"

#include <dirent.h>

std::optional<ECommError> CommErrorFrom(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ECommError& error) {
        return error;
    }
    return std::nullopt;
}

int64_t MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

size_t OpenDescriptorCount() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    size_t count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count;
}
