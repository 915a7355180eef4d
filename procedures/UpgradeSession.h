// The variables shared by one upgrade session: boot-mode entry, then one or two image uploads.
// One record holds them; its owner (the wizard's page logic, a test, a program that drives several
// receivers) hands it to every step, so that every part of a run sees the same instance. The step
// functions keep everything they remember between two steps here, and the wizard reads the
// outcomes back from here. The reply-reception part (ReplyLineDone, the tap) comes from below.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/comm.h"
#include "link/ReplyReception.h"
#include "procedures/LineHeard.h"

struct TUpgradeSession : TReplyReception {
    TCommPort CommPort;                             // the serial port of this session
    std::string PortPath;                           // device path of the chosen port
    std::string ReplyText;                          // reply line being received, or the last one
    const uint8_t* ImageData = nullptr;             // first byte of the image being sent
    int32_t ImageSize = 0;                          // its length in bytes
    const uint8_t* ImageCursor = nullptr;           // next byte to send
    int32_t ImageTotal = 0;                         // ImageSize when the run started; divisor of the percentage
    int32_t ProgressPercent = 0;                    // 0..100 of the image's bytes sent
    int32_t LinesSent = 0;                          // record lines sent since the line counter was reset
    int32_t FlashAfterUpload = 0;                   // send the flash command after a verified upload
    int32_t RestartAfterUpload = 0;                 // send the restart command at the end of the run
    int8_t UploadState = 0;                         // 1..9; 8 done, 9 failed
    int8_t BootState = 0;                           // 1..5; 4 established, 5 failed
    int32_t Busy = 0;                               // a procedure loop is running
    int32_t BootStartTime = 0;                      // clock reading when polling for the bootloader began
    int32_t PowerCycleAdviceShown = 0;              // the power-cycle advice was shown in this run
    uint8_t OpenErrorCode = 0;                      // why boot-mode entry could not open the port (0: it could)
    uint32_t OpenSystemError = 0;                   // the platform's error number of that failure
    TLineHeard BootLineHeard;                       // what the polls of this run heard (cleared when a boot run starts)
    TLineListener BootLineListener{BootLineHeard};  // turns the bytes the polls read into BootLineHeard
    uint32_t LineNoticesLogged = 0;                 // the open port's notices already told (CommNotice bits)

    TUpgradeSession() = default;
    TUpgradeSession(const TUpgradeSession&) = delete;
    TUpgradeSession& operator=(const TUpgradeSession&) = delete;
};

// The states of boot-mode entry; the last two are final.
constexpr int8_t BootOpenPort = 1;
constexpr int8_t BootResetBurst = 2;
constexpr int8_t BootPoll = 3;
constexpr int8_t BootEstablished = 4;
constexpr int8_t BootFailed = 5;

// The states of an upload; the last two are final.
constexpr int8_t UploadStart = 1;
constexpr int8_t UploadResetLineCount = 2;
constexpr int8_t UploadSending = 3;
constexpr int8_t UploadVerifyCount = 4;
constexpr int8_t UploadFlashOrNot = 5;
constexpr int8_t UploadFlashing = 6;
constexpr int8_t UploadRestart = 7;
constexpr int8_t UploadDone = 8;
constexpr int8_t UploadFailed = 9;
