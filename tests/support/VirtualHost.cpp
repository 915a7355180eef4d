/*
 * Keeps host services on a clock that moves only when told, and installs a fresh one for each
 * scope.
 */
#include "tests/support/VirtualHost.h"

void TVirtualHost::Sleep(uint32_t milliseconds) {
    SleptMs += milliseconds;
    Advance(milliseconds);
}

void TVirtualHost::ProcessMessages() {
    ++ProcessMessagesCalls;
    if (OnProcessMessages) OnProcessMessages();
}

void TVirtualHost::Advance(int64_t milliseconds) {
    // Unsigned addition lets the clock wrap past the largest int32_t without signed overflow.
    FNow = static_cast<int32_t>(static_cast<uint32_t>(FNow) + static_cast<uint32_t>(milliseconds));
}

TVirtualHost& VirtualHost() {
    // Never destroyed: the global serial port may still be closed during program exit.
    static auto* host = new TVirtualHost();
    return *host;
}

TVirtualHostScope::TVirtualHostScope() {
    // Also drops hooks and counts an earlier test left.
    VirtualHost() = TVirtualHost();
    SetHostServices(&VirtualHost());
}

TVirtualHostScope::~TVirtualHostScope() { SetHostServices(nullptr); }
