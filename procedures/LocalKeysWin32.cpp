#include "procedures/LocalKeys.h"

// Whether a folder on Windows can be written only by Administrators is a question of its access
// list, not of a mode: until that check exists, the Windows programs trust the built-in keys only
// and read no local folder.
bool AddLocalKeys(const std::string&, TTrustedKeys&, std::string&) { return true; }
