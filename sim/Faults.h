#pragma once

#include <limits>
#include <string>

namespace kavrin::sim {

// Misbehaviours the receiver can be asked to show, to exercise the program's
// error handling. Defaults: a well-behaved receiver.
struct Faults {
    static constexpr double Forever = std::numeric_limits<double>::infinity();

    enum class Endless { Off, OnR, AfterGreeting };

    bool silent = false;
    bool powerCycle = false;
    double powerCycleAfter = -1;  // < 0: only on SIGUSR1
    bool shortGreeting = false;
    bool chatter = false;
    double rSilentSeconds = 0;
    long dropLine = 0;     // 1-based record line number, 0 = off
    long corruptLine = 0;  // 1-based record line number, 0 = off
    bool wrongCount = false;
    long wrongCountUpload = 0;  // 1-based upload (by its "R"), 0 = every upload
    bool flashNeverEnds = false;
    bool flashFails = false;
    Endless endless = Endless::Off;
    bool flushData = false;
    double flushDataSeconds = Forever;
    bool flashChatter = false;
    long hangUpAfter = 0;  // record lines, 0 = off
    bool silentAfterRestart = false;
};

// Adds one "NAME" or "NAME=VALUE" fault; false and `error` on a bad one.
bool AddFault(const std::string& text, Faults& faults, std::string& error);

// Rejects combinations that contradict each other.
bool CheckFaultCombination(const Faults& faults, std::string& error);

// The --fault part of --help.
std::string FaultHelp();

}  // namespace kavrin::sim
