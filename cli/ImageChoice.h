// Which image each run sends: a file given on the command line, else the program's own. Prepared
// before the port is touched, so a bad or unsigned file, or a build without an image, stops with
// status 2. An image file is read once; its signature is checked over exactly the bytes read, the
// Intel HEX check reads the same bytes, and those bytes are what the upload sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/output/RunOutput.h"
#include "procedures/EmbeddedImages.h"
#include "procedures/SignedImageFile.h"
#include "procedures/TrustedKeys.h"
#include "upgrade/UpgradeJob.h"

// The keys this program trusts: the built-in list and those of the local key folder.
bool LoadTrustedKeys(TTrustedKeys& keys, std::string& error);

class TImageChoice {
public:
    // Loads and checks the chosen files and makes sure every image the chosen actions need exists.
    bool Prepare(const TCliOptions& options, std::string& error);
    // The same with the keys given: for the tests and for a caller that loaded them already.
    bool Prepare(const TCliOptions& options, const TTrustedKeys& keys, std::string& error);

    // The image of a type ("HEXFILE", "FRAMRESET"), as the wizard's image source hands it out.
    TResourceBlock Find(const char* type) const;

    // After Prepare: what each chosen run will send, firmware first.
    std::vector<TSentImage> Sent(const TCliOptions& options) const;

    // After Prepare: the upgrade the options ask for, with these images.
    TUpgradeJob Job(const TCliOptions& options) const;

    // Called after each image file is read and verified, before anything else reads it: the tests
    // replace the file on disk here.
    std::function<void(const std::string& path)> AfterVerify;

private:
    struct TChosenFile {
        TSignedImageFile Image;
        bool FromFile = false;
    };
    bool PrepareOne(const TCliOptions& options, const TTrustedKeys& keys, const std::string& path, const char* type,
                    const char* kind, TChosenFile& chosen, std::string& error);

    TChosenFile FFirmware;
    TChosenFile FReset;
};
