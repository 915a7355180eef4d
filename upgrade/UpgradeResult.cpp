/*
 * Maps each failure reason to a fixed word for records and to whether another attempt may follow
 * it.
 */
#include "upgrade/UpgradeResult.h"

const char* FailureReasonName(TFailureReason reason) {
    switch (reason) {
        case TFailureReason::None: return "";
        case TFailureReason::PortNotOpened: return "port-not-opened";
        case TFailureReason::NoGreeting: return "no-greeting";
        case TFailureReason::LineNotQuiet: return "line-not-quiet";
        case TFailureReason::NoAnswer: return "no-answer";
        case TFailureReason::CountDiffers: return "count-differs";
        case TFailureReason::FlashFailed: return "flash-failed";
        case TFailureReason::PortFailed: return "port-failed";
        case TFailureReason::ImageRefused: return "image-refused";
        case TFailureReason::Cancelled: return "cancelled";
    }
    // A value outside the enum gets the same empty word as None.
    return "";
}

bool FailureMayBeRetried(TFailureReason reason) {
    switch (reason) {
        case TFailureReason::NoGreeting:
        case TFailureReason::LineNotQuiet:
        case TFailureReason::NoAnswer:
        case TFailureReason::CountDiffers: return true;
        // None and a reason added to the enum later both land here, so a new reason is not retried
        // until it is listed above.
        default: return false;
    }
}
