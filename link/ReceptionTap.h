// Lets a procedure hear every byte that reply reception reads from the port, as it is read and
// whatever becomes of it: kept in a reply line, passed over with a line of another prefix, or
// dropped past the length limit of a line. Reception itself never looks at what the tap does.
#pragma once

#include <cstdint>

class TReceptionTap {
public:
    virtual ~TReceptionTap() = default;
    virtual void Heard(uint8_t byte) = 0;
};

// The tap that hears the bytes now; nullptr when none listens.
TReceptionTap* ReceptionTap();

// Installs a tap for its own lifetime; the tap installed before comes back afterwards, on every
// way out of the scope.
class TReceptionTapScope {
public:
    explicit TReceptionTapScope(TReceptionTap& tap);
    ~TReceptionTapScope();
    TReceptionTapScope(const TReceptionTapScope&) = delete;
    TReceptionTapScope& operator=(const TReceptionTapScope&) = delete;

private:
    TReceptionTap* FBefore;
};
