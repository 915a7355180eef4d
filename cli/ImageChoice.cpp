#include "cli/ImageChoice.h"

#include <cstring>

#include "procedures/ImageKind.h"
#include "procedures/IntelHexSummary.h"

namespace {

bool PrepareOne(bool wanted, const std::string& path, const char* type, const char* what, TImageFile& file,
                bool& fromFile, std::string& error) {
    if (!wanted) return true;
    if (!path.empty()) {
        fromFile = true;
        if (file.Load(path, error) && CheckImageKind(file.Block(), type, path, error)) return true;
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

std::vector<TSentImage> TImageChoice::Sent(const TCliOptions& options) const {
    std::vector<TSentImage> sent;
    const auto describe = [&](const char* run, const char* type, bool fromFile, const std::string& path) {
        const TResourceBlock image = Find(type);
        const TIntelHexSummary summary =
            SummarizeIntelHexImage(image.Data, image.Size > 0 ? static_cast<size_t>(image.Size) : 0);
        sent.push_back(
            {run, fromFile ? path : "built-in", image.Size, summary.RecordLines, summary.DataBytes, summary.Crc32});
    };
    if (options.Firmware) describe("firmware", FirmwareImageType, FFirmwareFromFile, options.FirmwareFile);
    if (options.Reset) describe("settings-reset", SettingsResetImageType, FResetFromFile, options.ResetFile);
    return sent;
}

TUpgradeJob TImageChoice::Job(const TCliOptions& options) const {
    TUpgradeJob job;
    job.PortText = options.Port;
    job.FlashFirmware = options.Firmware;
    job.ResetSettings = options.Reset;
    job.Firmware = {Find(FirmwareImageType), FFirmwareFromFile ? options.FirmwareFile : "built-in"};
    job.SettingsReset = {Find(SettingsResetImageType), FResetFromFile ? options.ResetFile : "built-in"};
    job.Retries = options.Retries;
    return job;
}
