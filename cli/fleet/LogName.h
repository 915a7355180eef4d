// --log DIR with several ports: one transcript per port, named after the port. A port name may
// hold any character (rfc2217://host:4001, /dev/ttyUSB0, ..\x): the name keeps letters, digits,
// '-' and '.', turns everything else into '_', and never starts with '.', so that it stays a
// plain file inside DIR. A name Windows keeps for a device (COM3, NUL, ...) gets a '_' after it
// (COM3_.log), on every system alike.
#pragma once

#include <string>
#include <vector>

std::string LogFileName(const std::string& port);

// The names for every port, in order; two ports that would share a name get "-2", "-3", ...
std::vector<std::string> LogFileNames(const std::vector<std::string>& ports);
