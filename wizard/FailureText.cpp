/*
 * Defines the fixed title and text of the unexpected-failure box.
 */
#include "wizard/FailureText.h"

const char* const UnexpectedFailureTitle = "KAVRIN Firmware Upgrade";
const char* const UnexpectedFailureText = "An unexpected error occurred. The operation was stopped.";
