/*
 * Forwards the rate to the port and rethrows any ECommError; only a refused rate whose system
 * error classes as Settings is logged first as one the port cannot run at.
 */
#include "procedures/BurstRate.h"

#include <string>

#include "Comport/CommErrorText.h"
#include "host/Reporting.h"

void SetBurstRate(TCommPort& port, uint32_t baudRate) {
    try {
        port.SetBaudRate(baudRate);
    } catch (const ECommError& error) {
        if (error.Code == CommErrorCode::BaudRateRefused && CommCauseOf(error.SystemError) == TCommCause::Settings)
            LogMessage(LogStep, "The port cannot run at " + std::to_string(baudRate) +
                                    " baud; the reset burst went out at the other rates");
        throw;
    }
}
