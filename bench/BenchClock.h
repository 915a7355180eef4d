// Wall and CPU time of this process, for the benchmarks' figures.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>

struct TBenchInstant {
    double Wall;  // seconds, monotonic
    double Cpu;   // seconds of user and system time of this process
};

inline TBenchInstant BenchNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, cpu};
}

// Share of one core used between two instants, in percent.
inline double CpuPercent(const TBenchInstant& from, const TBenchInstant& to) {
    const double wall = to.Wall - from.Wall;
    return wall > 0 ? 100.0 * (to.Cpu - from.Cpu) / wall : 0.0;
}

inline double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}
