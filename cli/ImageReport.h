// --check-file and --info: what an image carries, before anything is connected.
#pragma once

#include <cstdint>
#include <string>

#include "cli/OutputStream.h"
#include "procedures/IntelHexSummary.h"

// The summary, one figure a line, each line indented by two blanks and ending in a line feed.
std::string ImageSummaryText(const TIntelHexSummary& summary, int64_t imageBytes);

// --check-file: checks the file exactly as --firmware-file would, then prints its summary.
// Returns the exit status: 0 for a sound image, 2 otherwise (the reason on err).
int CheckImageFile(const std::string& path, TOutputStream& out, TOutputStream& err);

// --info: the version, the summary of each built-in image and the release notes.
int ShowInfo(TOutputStream& out);
