// The wizard's host services: the system's clock and pause, and Qt's event processing as the
// message pump of the procedure loops.
#pragma once

#include "wizard/WindowHostServices.h"

class TQtHostServices final : public TWindowHostServices {
protected:
    void RunPendingMessages() override;
};
