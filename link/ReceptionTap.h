// Lets a procedure hear every byte that reply reception reads from the port. A listener is handed
// to reception through the reply-reception record of its run (TReplyReception::Tap), never
// installed for the whole program.
#pragma once

#include <cstdint>

class TReceptionTap {
public:
    virtual ~TReceptionTap() = default;
    virtual void Heard(uint8_t byte) = 0;
};
