// Thrown from a front end's message processing to leave whatever a run is doing at once: a wait for
// the bootloader that a cancel stops, or anything at all after a second request. The upgrade
// sequence takes it as a confirmed cancel of the run under way.
#pragma once

struct TRunStopped {};
