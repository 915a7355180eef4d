// The command line of kavrin-upgrade-cli: what to do (upgrade, check a file, show what the program
// carries, listen to the line, list the ports), which port, which actions and images, and where
// the record of the session goes.
#pragma once

#include <string>
#include <vector>

struct TCliOptions {
    std::string Port;           // the port name exactly as given, when one port is named
    bool Firmware = true;       // flash new firmware (the wizard's first action)
    bool Reset = true;          // reset to factory settings (the second action)
    std::string FirmwareFile;   // an Intel HEX file to send instead of the built-in firmware
    std::string ResetFile;      // an Intel HEX file to send instead of the built-in reset image
    std::string SignatureFile;  // --signature: the image file's minisign signature, when not FILE.minisig
    bool Unsigned = false;      // --unsigned: image files are sent without a signature check
    std::string LogFile;        // --log: the session transcript is appended here
    bool Json = false;          // --json: stdout carries one JSON object a line
    bool Quiet = false;
    // Further attempts after a failure before the flash command with nothing written to flash.
    int Retries = 0;
    // After a cancel or a failure before the flash command the receiver is restarted with its
    // present firmware ("S"), unless this is set: it then stays in its bootloader.
    bool LeaveInBootloader = false;
    // --restart: boot-mode entry, then "S": a receiver left in its bootloader runs its present
    // firmware again. Like an upgrade in all else (one port or many, --log, --json, --retries).
    bool Restart = false;

    // Several receivers at once: every -p in order, the file that names more, and how many run
    // together (0: all). Each runs as a single run of its own.
    std::vector<std::string> Ports;
    std::string PortsFile;  // --ports-from: one port name a line, '#' starts a comment
    int MaxParallel = 0;

    // More than one port, or a file of them: the runs go to the supervisor.
    bool ManyPorts() const { return Ports.size() > 1 || !PortsFile.empty(); }

    // The commands that do something else than an upgrade; at most one of them.
    std::string CheckFile;  // --check-file: validate and summarise an image, no port
    bool Info = false;      // --info: version, the embedded images and release notes
    bool Probe = false;     // --probe: listen to the port at each rate, send nothing
    bool ListPorts = false;
    bool Help = false;
    bool Version = false;
};

struct TParsedOptions {
    TCliOptions Options;
    std::string Error;  // empty when the command line is usable
};

// Reads the arguments after the program name. --help, --version, --list-ports, --info and
// --check-file need no port.
TParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();     // "kavrin-upgrade-cli 2.25.0\n"
const char* ProgramVersion();  // "2.25.0"
