// The variables shared by one upgrade run: boot-mode entry, then one or two image uploads.
// They exist once for the whole program; the step functions keep everything they remember
// between two steps here, and the wizard reads the outcomes back from here.
#pragma once

#include <cstdint>
#include <string>

#include "Comport/comm.h"
#include "link/ReplyReception.h"  // ReplyLineDone, cleared with the rest
#include "procedures/LineHeard.h"

extern TCommPort CommPort;             // the one serial port of the program
extern std::string PortPath;           // device path of the chosen port
extern std::string ReplyText;          // reply line being received, or the last one
extern const uint8_t* ImageData;       // first byte of the image being sent
extern int32_t ImageSize;              // its length in bytes
extern const uint8_t* ImageCursor;     // next byte to send
extern int32_t ImageTotal;             // ImageSize when the run started; divisor of the percentage
extern int32_t ProgressPercent;        // 0..100 of the image's bytes sent
extern int32_t LinesSent;              // record lines sent since the line counter was reset
extern int32_t FlashAfterUpload;       // send the flash command after a verified upload
extern int32_t RestartAfterUpload;     // send the restart command at the end of the run
extern int8_t UploadState;             // 1..9; 8 done, 9 failed
extern int8_t BootState;               // 1..5; 4 established, 5 failed
extern int32_t Busy;                   // a procedure loop is running
extern int32_t BootStartTime;          // clock reading when polling for the bootloader began
extern int32_t PowerCycleAdviceShown;  // the power-cycle advice was shown in this run
extern uint8_t OpenErrorCode;          // why boot-mode entry could not open the port (0: it could)
extern uint32_t OpenSystemError;       // the platform's error number of that failure
extern TLineHeard BootLineHeard;       // what the polls of this run heard (cleared when a boot run starts)
extern uint32_t LineNoticesLogged;     // the open port's notices already told (CommNotice bits)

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

// Puts every variable back to its value at program start; the port is closed if open.
// For test fixtures and for a program that drives several runs.
void ResetUpgradeState();
