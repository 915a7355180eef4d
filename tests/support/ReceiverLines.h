// What a receiver in normal operation says on its line: an NMEA time sentence, which is not its
// bootloader's greeting.
#pragma once

#include <string>

inline const std::string ZdaSentence = "$GPZDA,120000.00,01,01,2026,00,00*4C";
inline const std::string ZdaLine = ZdaSentence + "\r\n";
