#pragma once

#include <string>

namespace kavrin::sim {

// Writes `content` to a temporary file beside `path` and renames it over
// `path`, so a reader never sees a half-written file.
bool SaveFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace kavrin::sim
