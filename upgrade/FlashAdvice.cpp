/*
 * Turns the upload's status limit, in seconds, into whole minutes for the advice: 3000 s gives 50.
 */
#include "upgrade/FlashAdvice.h"

#include "procedures/Upload.h"

std::string FlashMayGoOnText() {
    const int minutes = static_cast<int>(UploadFlashStatusLimitSeconds) / 60;
    return "The bootloader may still be writing its flash: leave the receiver powered for at least " +
           std::to_string(minutes) + " minutes, then run the upgrade again.";
}
