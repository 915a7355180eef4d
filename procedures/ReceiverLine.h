// The serial line to one receiver, as boot-mode entry and the uploads share it: the port, the path
// it was opened under, the reply reception's state and the last reply line. Its owner (the upgrade
// sequence, or a test) hands it to every step, so that every part of a run reads the same line.
#pragma once

#include <string>

#include "Comport/comm.h"
#include "link/ReplyReception.h"

struct TReceiverLine : TReplyReception {
    TCommPort CommPort;     // the serial port to the receiver
    std::string PortPath;   // device path of the port, as opened
    std::string ReplyText;  // reply line being received, or the last one

    TReceiverLine() = default;
    TReceiverLine(const TReceiverLine&) = delete;
    TReceiverLine& operator=(const TReceiverLine&) = delete;
};
