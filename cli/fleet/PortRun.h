// What the supervisor knows of one port's run: where it stands, what it shows, how it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/fleet/RunJson.h"
#include "cli/output/ProgressText.h"

struct TPortRun {
    enum class TState { Waiting, Running, Done };

    std::string Port;
    std::string Station;  // the name --ports-from gave the port, if any
    TState State = TState::Waiting;
    std::string Phase;                  // the latest action or status text
    std::optional<TProgress> Progress;  // while an image goes out or the receiver restarts
    std::optional<int> ExitStatus;      // from the run's result, or from how it ended
    std::string ResultText;
    int Attempts = 0;  // the latest attempt the run told of, from 1; 0 when it told none
    std::chrono::steady_clock::time_point Started;
    double Seconds = 0;

    // What the table, the summary and the transcript's name call the run: its station, else its port.
    const std::string& Label() const { return Station.empty() ? Port : Station; }
    // Takes in what a line of the run said.
    void Take(const TRunEvent& event);
    // One line: the label, then the phase and the progress, or the result once done. At most
    // columns characters; portWidth pads the port so that the lines stand in columns.
    std::string LiveText(size_t portWidth, size_t columns) const;
};
