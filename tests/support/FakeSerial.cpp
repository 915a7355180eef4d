/*
 * Stands in for the platform's serial calls, so that the port code runs against a scripted device
 * in virtual time. Tests schedule input bytes by arrival time and choose which operations fail;
 * the CommPlatform functions act on one shared device and record what was written, when and at
 * which rate. Reads, and writes that wait for room in the transmit queue, move the virtual clock
 * forward instead of sleeping. The handle passed in is ignored, and ResetFakeSerial gives a test a
 * fresh device.
 */
#include "tests/support/FakeSerial.h"

#include <algorithm>
#include <cstring>

#include "Comport/CommPlatform.h"
#include "Comport/CommWriteWait.h"
#include "tests/support/VirtualHost.h"

namespace {
// Returns the pointer by reference so that ResetFakeSerial can put a new device in its place.
TFakeSerial*& Instance() {
    // Never destroyed: the global serial port may be closed during program exit.
    static TFakeSerial* device = new TFakeSerial();
    return device;
}
uint32_t lastError = 0;
HANDLE const FakeHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5e7));
}  // namespace

TFakeSerial& FakeSerial() { return *Instance(); }

// References obtained from FakeSerial() before this call are invalid afterwards.
void ResetFakeSerial() {
    delete Instance();
    Instance() = new TFakeSerial();
    lastError = 0;
}

void TFakeSerial::Arrive(int32_t atMs, const std::string& bytes) {
    for (char byte : bytes) {
        // Keep arrivals ordered by time; equal times keep their order.
        auto position = std::upper_bound(FInput.begin(), FInput.end(), atMs,
                                         [](int32_t at, const TFakeArrival& arrival) { return at < arrival.AtMs; });
        FInput.insert(position, TFakeArrival{atMs, byte});
    }
}

std::optional<int32_t> TFakeSerial::NextArrivalMs() const {
    if (FInput.empty()) return std::nullopt;
    return FInput.front().AtMs;
}

void TFakeSerial::ArriveNow(const std::string& bytes) { Arrive(VirtualHost().Now(), bytes); }

void TFakeSerial::ArriveAtLineRate(int32_t fromMs, const std::string& bytes, uint32_t bitsPerSecond) {
    constexpr uint64_t BitsPerByte = 10;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Computed from the index rather than by adding up steps, so rounding doesn't accumulate:
        // at 9600, byte 1 arrives 1 ms after the start (1.04 rounded down) and byte 24 after
        // exactly 25 ms.
        const int32_t at = fromMs + static_cast<int32_t>(i * BitsPerByte * 1000 / bitsPerSecond);
        // Long streams mostly come after everything scheduled: append without searching.
        if (FInput.empty() || FInput.back().AtMs <= at)
            FInput.push_back(TFakeArrival{at, bytes[i]});
        else
            Arrive(at, std::string(1, bytes[i]));
    }
}

std::string TFakeSerial::WrittenBytes() const {
    std::string all;
    for (const auto& write : Writes) all += write.Bytes;
    return all;
}

std::string TFakeSerial::WrittenAt(uint32_t baudRate) const {
    std::string bytes;
    for (const auto& write : Writes)
        if (write.BaudRate == baudRate) bytes += write.Bytes;
    return bytes;
}

// The call is recorded before the failure is decided, so failed calls show up in Calls too.
// lastError changes only on a failure.
bool TFakeSerial::Fails(const char* op) {
    if (RecordCalls) Calls.emplace_back(op);
    if (FailingOps.count(op) == 0) return false;
    lastError = FailureErrno;
    return true;
}

// Reads by the port's time-out rules: the total limit counts from the start of the read, the
// interval limit from the arrival of each byte once the first has come; 0 means no limit.
void TFakeSerial::DiscardArrived() {
    while (!FInput.empty() && FInput.front().AtMs <= VirtualHost().Now()) FInput.pop_front();
}

// Jumps the clock from one event to the next. With a total limit of 100 ms, an interval limit of
// 20 ms and a start at 0, bytes due at 30 and 60 give a read of one byte: the clock goes to 30,
// the limit becomes min(100, 50), and the read ends at 50. The second byte stays queued for a
// later read.
uint32_t TFakeSerial::Read(void* buffer, uint32_t count) {
    auto* out = static_cast<char*>(buffer);
    TVirtualHost& clock = VirtualHost();
    const int64_t start = clock.Now();
    const uint64_t totalMs =
        static_cast<uint64_t>(Timeouts.ReadTotalTimeoutMultiplier) * count + Timeouts.ReadTotalTimeoutConstant;
    const uint32_t intervalMs = Timeouts.ReadIntervalTimeout;
    uint32_t got = 0;
    int64_t lastByteAt = 0;
    while (got < count) {
        while (got < count && !FInput.empty() && FInput.front().AtMs <= clock.Now()) {
            out[got++] = FInput.front().Byte;
            FInput.pop_front();
            lastByteAt = clock.Now();
        }
        if (got == count) break;
        bool limited = false;
        int64_t end = 0;
        if (totalMs > 0) {
            limited = true;
            end = start + static_cast<int64_t>(totalMs);
        }
        if (got > 0 && intervalMs > 0) {
            const int64_t intervalEnd = lastByteAt + intervalMs;
            end = limited ? std::min(end, intervalEnd) : intervalEnd;
            limited = true;
        }
        // A byte due exactly at the limit is still taken.
        if (!FInput.empty() && (!limited || FInput.front().AtMs <= end)) {
            clock.SetNow(FInput.front().AtMs);
            continue;
        }
        // With no limit and nothing scheduled a real read would never return; the flag lets a test
        // notice that while the call still ends.
        if (!limited) {
            BlockedForever = true;
            break;
        }
        clock.SetNow(static_cast<int32_t>(end));
        break;
    }
    return got;
}

namespace {

// A write to a device with a transmit queue: what fits goes at once, the rest as the room grows,
// waiting on the virtual clock in the write-wait hook's slices, up to the write limit in force.
// Each piece taken is recorded as a write of its own; returns how many bytes were taken.
uint32_t WaitingWrite(TFakeSerial& device, const std::string& bytes) {
    TVirtualHost& clock = VirtualHost();
    const COMMTIMEOUTS& limits = device.Timeouts;
    const auto count = static_cast<uint32_t>(bytes.size());
    // Stays empty when both write limits are 0, and then only the pacer can end an unfinished
    // write.
    std::optional<int64_t> limitAt;
    if (limits.WriteTotalTimeoutMultiplier != 0 || limits.WriteTotalTimeoutConstant != 0)
        limitAt = int64_t{clock.Now()} + int64_t{limits.WriteTotalTimeoutMultiplier} * count +
                  limits.WriteTotalTimeoutConstant;
    CommWriteWait::TPacer pacer(clock.Now());
    uint32_t sent = 0;
    for (;;) {
        // Comes before the limit check, so whatever fits at the moment the limit is reached is
        // still taken.
        const uint32_t taken = std::min(*device.TransmitRoom, count - sent);
        if (taken > 0)
            device.Writes.push_back(TFakeWrite{device.State.BaudRate, clock.Now(), bytes.substr(sent, taken)});
        *device.TransmitRoom -= taken;
        sent += taken;
        if (sent == count || (limitAt && clock.Now() >= *limitAt)) return sent;
        // Sleeps until the pacer is due or the limit is reached, whichever is sooner. The room
        // then grows with the time passed: 10 ms at 2 bytes per ms add 20 bytes.
        int64_t wait = pacer.MsUntilDue(clock.Now());
        if (limitAt) wait = std::min(wait, *limitAt - clock.Now());
        clock.Advance(wait);
        *device.TransmitRoom += static_cast<uint32_t>(wait) * device.TransmitBytesPerMs;
        if (!pacer.Pace(clock.Now())) return sent;
    }
}

}  // namespace

namespace CommPlatform {

HANDLE OpenDevice(const char* path) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("open") || device.MissingPaths.count(path) != 0) {
        // A missing path doesn't go through FailingOps, so Fails hasn't set the error for it.
        lastError = device.FailureErrno;
        return INVALID_HANDLE_VALUE;
    }
    device.Open = true;
    device.OpenedPath = path;
    return FakeHandle;
}

bool GetState(HANDLE, DCB* dcb) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("getstate")) return false;
    *dcb = device.State;
    dcb->DCBlength = sizeof(DCB);
    return true;
}

bool SetState(HANDLE, const DCB* dcb) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("setstate")) return false;
    // Refused settings leave State as it was, so later writes are still recorded at the old rate.
    if (device.AcceptsSettings && !device.AcceptsSettings(*dcb)) {
        lastError = device.FailureErrno;
        return false;
    }
    device.State = *dcb;
    return true;
}

bool SetupQueues(HANDLE, uint32_t receiveBytes, uint32_t transmitBytes) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("setupqueues")) return false;
    device.ReceiveQueue = receiveBytes;
    device.TransmitQueue = transmitBytes;
    return true;
}

bool SetTimeouts(HANDLE, const COMMTIMEOUTS* timeouts) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("settimeouts")) return false;
    device.Timeouts = *timeouts;
    return true;
}

bool ReadBytes(HANDLE, void* buffer, uint32_t count, uint32_t* received) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("read")) return false;
    *received = device.Read(buffer, count);
    return true;
}

bool WriteBytes(HANDLE, const void* data, uint32_t count, uint32_t* sent) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("write")) return false;
    std::string bytes(static_cast<const char*>(data), count);
    *sent = device.TransmitRoom ? WaitingWrite(device, bytes) : count;
    if (!device.TransmitRoom) device.Writes.push_back(TFakeWrite{device.State.BaudRate, VirtualHost().Now(), bytes});
    // Called after the write is recorded, once per call and only with the bytes taken, even if
    // they went out in several pieces. The hook can schedule a reply here.
    if (device.OnWrite && *sent > 0) device.OnWrite(bytes.substr(0, *sent));
    return true;
}

bool Drain(HANDLE) { return !FakeSerial().Fails("drain"); }

bool DiscardInput(HANDLE) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("discard")) return false;
    // Bytes scheduled for later stay queued, as they haven't reached the port yet.
    device.DiscardArrived();
    return true;
}

bool CloseDevice(HANDLE) {
    TFakeSerial& device = FakeSerial();
    if (device.Fails("close")) return false;
    device.Open = false;
    return true;
}

uint32_t LastError() {
    // Recorded directly and not through Fails, which could overwrite the error about to be
    // returned.
    if (FakeSerial().RecordCalls) FakeSerial().Calls.emplace_back("lasterror");
    return lastError;
}

uint32_t Notices(HANDLE) { return FakeSerial().Notices; }

}  // namespace CommPlatform
