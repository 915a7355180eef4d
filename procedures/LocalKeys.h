// Keys an administrator adds beside the built-in ones: minisign public key files (*.pub) in a
// folder only root may write (/etc/kavrin-upgrade/keys.d). A folder or key file that others can
// write would let anyone make their own images trusted, so it refuses the run instead of being
// skipped: the administrator learns of it at once.
#pragma once

#include <string>

#include "procedures/TrustedKeys.h"

// The folder this program reads; the tests' own program names another one when it is built.
const char* LocalKeyFolder();

// Adds every key of the folder as "local PATH". A folder that does not exist adds nothing.
// Returns false and why when the folder or a key file is unsafe or unreadable.
bool AddLocalKeys(const std::string& folder, TTrustedKeys& keys, std::string& error);
