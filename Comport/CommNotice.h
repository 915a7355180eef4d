// What a port over the network cannot do as a local device does. The port never reports these
// itself: its caller asks (TCommPort::Notices) and tells the user, once per connection.
#pragma once

#include <cstdint>

namespace CommNotice {
enum : uint32_t {
    RawConnection = 1u << 0,        // plain TCP: the server's line runs at its own settings
    ControlRefused = 1u << 1,       // the server did not take serial-port control
    SettingsUnconfirmed = 1u << 2,  // the server does not report the settings in force
};
}
