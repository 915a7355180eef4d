/*
 * Settles, for each chosen run, whether it sends a file's bytes or the embedded image, then
 * answers later questions from that decision. PrepareOne records it in the FromFile flags. Find
 * reads them, and both Sent and Job take their blocks through Find, so the report and the upload
 * describe the same bytes. A file's block stays in this object's memory, which must therefore
 * outlive the job built from it.
 */
#include "cli/ImageChoice.h"

#include <cstring>

#include "procedures/BuiltInKeys.h"
#include "procedures/ImageKind.h"
#include "procedures/IntelHexSummary.h"
#include "procedures/LocalKeys.h"

namespace {

// The release's own key list is part of the program; a fault in it is the build's.
bool AddProgramKeys(TTrustedKeys& keys, std::string& error) {
    if (AddBuiltInKeys(BuiltInKeysText(), keys, error)) return true;
    error = "the built-in key list is damaged: " + error;
    return false;
}

}  // namespace

bool LoadTrustedKeys(TTrustedKeys& keys, std::string& error) {
    // The local folder is read only once the built-in list has loaded. If the folder then fails,
    // keys still holds the built-in ones, which ShowInfo lists.
    return AddProgramKeys(keys, error) && AddLocalKeys(LocalKeyFolder(), keys, error);
}

bool TImageChoice::Prepare(const TCliOptions& options, std::string& error) {
    // Keys are needed only when a chosen action names a file. A run of built-in images thus starts
    // even if the local key folder cannot be read.
    const bool anyFile =
        (options.Firmware && !options.FirmwareFile.empty()) || (options.Reset && !options.ResetFile.empty());
    TTrustedKeys keys;
    if (anyFile && !options.Unsigned && !LoadTrustedKeys(keys, error)) return false;
    return Prepare(options, keys, error);
}

bool TImageChoice::Prepare(const TCliOptions& options, const TTrustedKeys& keys, std::string& error) {
    return (!options.Firmware ||
            PrepareOne(options, keys, options.FirmwareFile, FirmwareImageType, FirmwareImageKind, FFirmware, error)) &&
           (!options.Reset || PrepareOne(options, keys, options.ResetFile, SettingsResetImageType,
                                         SettingsResetImageKind, FReset, error));
}

bool TImageChoice::PrepareOne(const TCliOptions& options, const TTrustedKeys& keys, const std::string& path,
                              const char* type, const char* kind, TChosenFile& chosen, std::string& error) {
    if (path.empty()) {
        if (FindEmbeddedItem(type).Size > 0) return true;
        error = std::string("this build carries no ") + kind + " image";
        return false;
    }
    // Set before loading, so it stays true if Load fails; use the object only after Prepare has
    // returned true.
    chosen.FromFile = true;
    chosen.Image.AfterVerify = AfterVerify;
    TImageFileRequest request{path, options.SignatureFile, options.Unsigned, std::string(kind)};
    // The block exists only after Load succeeds, hence this order. Either failure falls through to
    // the shared prefix naming the kind.
    if (chosen.Image.Load(request, keys, error) && CheckImageKind(chosen.Image.File().Block(), type, path, error))
        return true;
    error = std::string(kind) + " file " + error;
    return false;
}

TResourceBlock TImageChoice::Find(const char* type) const {
    if (FFirmware.FromFile && std::strcmp(type, FirmwareImageType) == 0) return FFirmware.Image.File().Block();
    if (FReset.FromFile && std::strcmp(type, SettingsResetImageType) == 0) return FReset.Image.File().Block();
    return FindEmbeddedItem(type);
}

std::vector<TSentImage> TImageChoice::Sent(const TCliOptions& options) const {
    std::vector<TSentImage> sent;
    const auto describe = [&](const char* run, const char* type, const TChosenFile& chosen, const std::string& path) {
        const TResourceBlock image = Find(type);
        // A negative size would become a huge count when cast to size_t, so it is taken as 0 for
        // the summary and digest.
        const size_t size = image.Size > 0 ? static_cast<size_t>(image.Size) : 0;
        const TIntelHexSummary summary = SummarizeIntelHexImage(image.Data, size);
        TSentImage entry;
        entry.Run = run;
        entry.Source = chosen.FromFile ? path : "built-in";
        entry.Size = image.Size;
        entry.RecordLines = summary.RecordLines;
        entry.DataBytes = summary.DataBytes;
        entry.Crc32 = summary.Crc32;
        const TVerifiedFacts& facts = chosen.Image.Facts();
        entry.Verified = !chosen.FromFile || chosen.Image.Verified();
        entry.KeyId = facts.KeyId;
        entry.KeySource = chosen.FromFile ? facts.KeySource : "program";
        entry.Version = facts.Version;
        entry.Blake2b = DigestText(Blake2b512(image.Data, size));
        sent.push_back(entry);
    };
    if (options.Firmware) describe("firmware", FirmwareImageType, FFirmware, options.FirmwareFile);
    if (options.Reset) describe("settings-reset", SettingsResetImageType, FReset, options.ResetFile);
    return sent;
}

TUpgradeJob TImageChoice::Job(const TCliOptions& options) const {
    TUpgradeJob job;
    job.PortText = options.Port;
    job.FlashFirmware = options.Firmware;
    job.ResetSettings = options.Reset;
    // Both images are filled in whatever was chosen; the two flags above say which run. A file
    // named for an action not chosen was never loaded, so its source reads "built-in".
    job.Firmware = {Find(FirmwareImageType), FFirmware.FromFile ? options.FirmwareFile : "built-in"};
    job.SettingsReset = {Find(SettingsResetImageType), FReset.FromFile ? options.ResetFile : "built-in"};
    job.Retries = options.Retries;
    return job;
}
