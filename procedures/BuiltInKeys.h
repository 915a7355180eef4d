// The release's own key list (primary, backup, revoked ids), compiled in by the build; its form
// is that of AddBuiltInKeys.
#pragma once

const char* BuiltInKeysText();
