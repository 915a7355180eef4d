// Which image each run sends: a file given on the command line, else the program's own. Prepared
// before the port is touched, so a bad file or a build without an image stops with status 2.
#pragma once

#include <string>
#include <vector>

#include "cli/ImageFile.h"
#include "cli/Options.h"
#include "cli/output/RunOutput.h"
#include "procedures/EmbeddedImages.h"
#include "upgrade/UpgradeJob.h"

class TImageChoice {
public:
    // Loads and checks the chosen files and makes sure every image the chosen actions need exists.
    bool Prepare(const TCliOptions& options, std::string& error);

    // The image of a type ("HEXFILE", "FRAMRESET"), as the wizard's image source hands it out.
    TResourceBlock Find(const char* type) const;

    // After Prepare: what each chosen run will send, firmware first.
    std::vector<TSentImage> Sent(const TCliOptions& options) const;

    // After Prepare: the upgrade the options ask for, with these images.
    TUpgradeJob Job(const TCliOptions& options) const;

private:
    TImageFile FFirmware;
    TImageFile FReset;
    bool FFirmwareFromFile = false;
    bool FResetFromFile = false;
};
