// The serial port on Windows: thin calls of the Win32 communications API. The device is opened for
// synchronous (non-overlapped) I/O without sharing; reads and writes follow the COMMTIMEOUTS record
// that the driver holds, so the time-out rules are the system's own.
//
// A write that waits for room must not hold the window: it goes out in slices, each a write whose
// own limit is at most the write-wait hook's slice, with the hook between them, and the record's
// total limit kept across the slices. A slice cut short by its limit has sent what the driver took,
// and the next slice goes on from there, so the bytes on the line are the same.
#include <algorithm>
#include <new>

#include "Comport/CommDevice.h"
#include "Comport/CommWriteWait.h"

namespace {

int64_t NowMs() { return static_cast<int64_t>(GetTickCount64()); }

// One slice of a write: at most waitMs for the driver to take the bytes.
bool WriteSlice(HANDLE handle, const COMMTIMEOUTS& record, const uint8_t* data, uint32_t count, int64_t waitMs,
                uint32_t* sent) {
    COMMTIMEOUTS slice = record;
    slice.WriteTotalTimeoutMultiplier = 0;
    slice.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max<int64_t>(1, waitMs));
    if (!SetCommTimeouts(handle, &slice)) return false;
    DWORD done = 0;
    const bool ok = WriteFile(handle, data, count, &done, nullptr) != FALSE;
    *sent = done;
    return ok;
}

}  // namespace

namespace {

// The device's operations on the handle OpenDevice gave.
namespace Device {

HANDLE OpenDevice(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool GetState(HANDLE handle, DCB* dcb) { return GetCommState(handle, dcb) != FALSE; }

// Some drivers accept a rate they cannot produce and quietly keep another one (Wine, for one, takes
// 400000 and stays at 38400). The rate is therefore read back: a rate that did not take effect is
// refused like any other setting the device cannot take, and the settings in force before are put
// back. With a driver that really runs at the rate it accepted, this changes nothing.
bool SetState(HANDLE handle, const DCB* dcb) {
    DCB before{};
    before.DCBlength = sizeof(DCB);
    const bool haveBefore = GetCommState(handle, &before) != FALSE;

    DCB wanted = *dcb;
    if (!SetCommState(handle, &wanted)) return false;

    DCB inForce{};
    inForce.DCBlength = sizeof(DCB);
    if (!GetCommState(handle, &inForce) || inForce.BaudRate == dcb->BaudRate) return true;

    if (haveBefore) SetCommState(handle, &before);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

bool SetupQueues(HANDLE handle, uint32_t receiveBytes, uint32_t transmitBytes) {
    return SetupComm(handle, receiveBytes, transmitBytes) != FALSE;
}

bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    COMMTIMEOUTS record = *timeouts;
    return SetCommTimeouts(handle, &record) != FALSE;
}

bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received) {
    DWORD done = 0;
    const bool ok = ReadFile(handle, buffer, count, &done, nullptr) != FALSE;
    *received = done;
    return ok;
}

bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent) {
    *sent = 0;
    COMMTIMEOUTS record{};
    if (!GetCommTimeouts(handle, &record)) return false;
    const int64_t start = NowMs();
    const bool limited = record.WriteTotalTimeoutMultiplier != 0 || record.WriteTotalTimeoutConstant != 0;
    const int64_t limitAt =
        start + int64_t{record.WriteTotalTimeoutMultiplier} * count + record.WriteTotalTimeoutConstant;
    CommWriteWait::TPacer pacer(start);
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool ok = true;
    for (;;) {
        const int64_t now = NowMs();
        int64_t waitMs = std::max<int64_t>(1, pacer.MsUntilDue(now));
        if (limited) waitMs = std::min(waitMs, limitAt - now);
        uint32_t taken = 0;
        // A passed limit still tries once, as the driver would.
        ok = WriteSlice(handle, record, bytes + *sent, count - *sent, std::max<int64_t>(1, waitMs), &taken);
        *sent += taken;
        if (!ok || *sent == count || (limited && NowMs() >= limitAt)) break;
        // Stopped by the hook: returns as a write cut short by its limit.
        if (!pacer.Pace(NowMs())) break;
    }
    if (*sent > 0 && *sent == count) pacer.Pace(NowMs());
    // The record in force again, whatever happened; a failure of the write is the one reported.
    const DWORD error = GetLastError();
    const bool restored = SetCommTimeouts(handle, &record) != FALSE;
    if (!ok) SetLastError(error);
    return ok && restored;
}

bool Drain(HANDLE handle) { return FlushFileBuffers(handle) != FALSE; }

bool DiscardInput(HANDLE handle) { return PurgeComm(handle, PURGE_RXCLEAR) != FALSE; }

bool CloseDevice(HANDLE handle) { return CloseHandle(handle) != FALSE; }

}  // namespace Device

class TWin32Line final : public TCommLine {
public:
    explicit TWin32Line(HANDLE device) : FDevice(device) {}

    bool GetState(DCB* dcb) override { return Device::GetState(FDevice, dcb); }
    bool SetState(const DCB* dcb) override { return Device::SetState(FDevice, dcb); }
    bool SetupQueues(uint32_t receiveBytes, uint32_t transmitBytes) override {
        return Device::SetupQueues(FDevice, receiveBytes, transmitBytes);
    }
    bool SetTimeouts(const COMMTIMEOUTS* timeouts) override { return Device::SetTimeouts(FDevice, timeouts); }
    bool Read(void* buffer, uint32_t count, uint32_t* received) override {
        return Device::ReadBytes(FDevice, buffer, count, received);
    }
    bool Write(const void* data, uint32_t count, uint32_t* sent) override {
        return Device::WriteBytes(FDevice, data, count, sent);
    }
    bool Drain() override { return Device::Drain(FDevice); }
    bool DiscardInput() override { return Device::DiscardInput(FDevice); }
    bool Close() override { return Device::CloseDevice(FDevice); }
    uint32_t Failure() const override { return GetLastError(); }

private:
    HANDLE FDevice;
};

}  // namespace

namespace CommDevice {

TCommLine* OpenLine(const char* path) {
    const HANDLE device = Device::OpenDevice(path);
    if (device == INVALID_HANDLE_VALUE) return nullptr;
    auto* line = new (std::nothrow) TWin32Line(device);
    if (line == nullptr) Device::CloseDevice(device);
    return line;
}

uint32_t LastError() { return GetLastError(); }

void RecordError(uint32_t error) { SetLastError(error); }

uint32_t ErrorBadHandle() { return ERROR_INVALID_HANDLE; }

}  // namespace CommDevice
