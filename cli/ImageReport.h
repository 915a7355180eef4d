// --check-file and --info: what an image carries, before anything is connected.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "cli/OutputStream.h"
#include "procedures/IntelHexSummary.h"
#include "procedures/SignedImageFile.h"
#include "procedures/TrustedKeys.h"

// The summary, one figure a line, each line indented by two blanks and ending in a line feed.
std::string ImageSummaryText(const TIntelHexSummary& summary, int64_t imageBytes);

// --check-file: checks the file and its signature exactly as --firmware-file or --reset-file would
// (the trusted comment says which), then prints what the signature establishes and the summary.
// Returns the exit status: 0 for a sound, signed image, 2 otherwise (the reason on err).
int CheckImageFile(const TCliOptions& options, TOutputStream& out, TOutputStream& err);
int CheckImageFile(const TImageFileRequest& request, const TTrustedKeys& keys, TOutputStream& out, TOutputStream& err);

// --info: the version, the trusted keys, the summary of each built-in image and the release notes.
int ShowInfo(TOutputStream& out);
// The keys, one a line with its source, then the revoked ids.
std::string TrustedKeysText(const TTrustedKeys& keys);
