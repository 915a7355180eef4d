#pragma once

#include <string>

namespace kavrin::sim {

// The simulator's end of the line: a pseudo-terminal master whose terminal
// side is offered to the program, optionally under a fixed symbolic link.
class PtyLink {
public:
    PtyLink() = default;
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;
    ~PtyLink();

    // Opens a new pair (closing any previous master), sets the terminal side
    // raw at `initialBaud`, then points `linkPath` (if not empty) at it. An
    // existing symbolic link there is replaced; any other file is refused.
    bool Create(const std::string& linkPath, unsigned initialBaud, std::string& error);
    // Closes the master: the program's reads and writes on the port then fail.
    void CloseMaster();
    // Removes the link if it still points at this pair's terminal side.
    void RemoveLink();

    int Master() const { return FMaster; }
    const std::string& TerminalPath() const { return FTerminalPath; }
    // What the program opens: the link, or the terminal side itself.
    const std::string& PortPath() const { return FLinkPath.empty() ? FTerminalPath : FLinkPath; }

private:
    bool PlaceLink(std::string& error);

    int FMaster = -1;
    std::string FTerminalPath;
    std::string FLinkPath;
};

}  // namespace kavrin::sim
