#include "cli/ImageChoice.h"

#include <cstring>

namespace {

bool PrepareOne(bool wanted, const std::string& path, const char* type, const char* what, TImageFile& file,
                bool& fromFile, std::string& error) {
    if (!wanted) return true;
    if (!path.empty()) {
        fromFile = true;
        if (file.Load(path, error)) return true;
        error = std::string(what) + " file " + error;
        return false;
    }
    if (FindEmbeddedItem(type).Size > 0) return true;
    error = std::string("this build carries no ") + what + " image";
    return false;
}

}  // namespace

bool TImageChoice::Prepare(const TCliOptions& options, std::string& error) {
    return PrepareOne(options.Firmware, options.FirmwareFile, FirmwareImageType, "firmware", FFirmware,
                      FFirmwareFromFile, error) &&
           PrepareOne(options.Reset, options.ResetFile, SettingsResetImageType, "settings-reset", FReset,
                      FResetFromFile, error);
}

TResourceBlock TImageChoice::Find(const char* type) const {
    if (FFirmwareFromFile && std::strcmp(type, FirmwareImageType) == 0) return FFirmware.Block();
    if (FResetFromFile && std::strcmp(type, SettingsResetImageType) == 0) return FReset.Block();
    return FindEmbeddedItem(type);
}
