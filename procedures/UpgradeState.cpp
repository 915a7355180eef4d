/*
 * Defines the single, program-wide set of upgrade variables and the function that clears them
 * between runs. A variable added here needs a line in ResetUpgradeState too, or its value carries
 * over into the next run.
 */
#include "procedures/UpgradeState.h"

TCommPort CommPort;
std::string PortPath;
std::string ReplyText;
const uint8_t* ImageData = nullptr;
int32_t ImageSize = 0;
const uint8_t* ImageCursor = nullptr;
int32_t ImageTotal = 0;
int32_t ProgressPercent = 0;
int32_t LinesSent = 0;
int32_t FlashAfterUpload = 0;
int32_t RestartAfterUpload = 0;
int8_t UploadState = 0;
int8_t BootState = 0;
int32_t Busy = 0;
int32_t BootStartTime = 0;
int32_t PowerCycleAdviceShown = 0;
uint8_t OpenErrorCode = 0;
uint32_t OpenSystemError = 0;
TLineHeard BootLineHeard;
uint32_t LineNoticesLogged = 0;

void ResetUpgradeState() {
    // Closed before the settings change, so none of them is made on an open port.
    if (CommPort.IsOpen()) CommPort.Close();
    CommPort.SetPortName("COM1");
    CommPort.SetBaudRate(9600);
    CommPort.SetByteSize(8);
    CommPort.SetParity(NOPARITY);
    CommPort.SetStopBits(ONESTOPBIT);
    CommPort.SetTimeouts(COMMTIMEOUTS{0, 0, 0, 0, 0});
    PortPath.clear();
    ReplyText.clear();
    ReplyLineDone = 0;
    // Only the pointers are dropped; the image bytes are not freed here.
    ImageData = nullptr;
    ImageSize = 0;
    ImageCursor = nullptr;
    ImageTotal = 0;
    ProgressPercent = 0;
    LinesSent = 0;
    FlashAfterUpload = 0;
    RestartAfterUpload = 0;
    UploadState = 0;
    BootState = 0;
    Busy = 0;
    BootStartTime = 0;
    PowerCycleAdviceShown = 0;
    OpenErrorCode = 0;
    OpenSystemError = 0;
    BootLineHeard = TLineHeard();
    LineNoticesLogged = 0;
}
