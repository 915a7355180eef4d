// The system's own words for a failure number that has no words of ours; one per system, in the
// source file that decodes that system's numbers (CommCauseOf).
#pragma once

#include <cstdint>
#include <string>

// For a name look-up's failure, the words that follow "unknown host" (with their separator), or none.
std::string SystemErrorWords(uint32_t systemError);
