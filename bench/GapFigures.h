// Gaps between two runs of window messages (or a timer's lateness), gathered by phase of the
// upgrade and printed as the longest and the 99th percentile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class TGapFigures {
public:
    // Starts gathering the gaps of a phase; an empty name stops gathering.
    void Enter(const std::string& phase) {
        FPhase = phase;
        if (!phase.empty() && Find(phase) == nullptr) FPhases.push_back({phase, {}});
    }
    // One gap, in seconds, belonging to the phase in force.
    void Add(double seconds) {
        if (std::vector<double>* gaps = Find(FPhase)) gaps->push_back(seconds);
    }
    // "longest gap between two runs of window messages during the upload: 41.2 ms, 99th percentile 40.1 ms (3514 gaps)"
    void Print(const char* what) const {
        for (const auto& phase : FPhases) {
            std::vector<double> gaps = phase.second;
            if (gaps.empty()) continue;
            std::sort(gaps.begin(), gaps.end());
            const size_t p99 = std::min(gaps.size() - 1, gaps.size() * 99 / 100);
            std::printf("longest %s during %s: %.1f ms, 99th percentile %.1f ms (%lu gaps)\n", what,
                        phase.first.c_str(), gaps.back() * 1000.0, gaps[p99] * 1000.0,
                        static_cast<unsigned long>(gaps.size()));
        }
    }

private:
    std::vector<double>* Find(const std::string& phase) {
        if (phase.empty()) return nullptr;
        for (auto& entry : FPhases)
            if (entry.first == phase) return &entry.second;
        return nullptr;
    }
    std::string FPhase;
    std::vector<std::pair<std::string, std::vector<double>>> FPhases;
};
