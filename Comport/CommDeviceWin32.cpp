// The serial port on Windows: thin calls of the Win32 communications API. The device is opened
// without sharing; reads and writes follow the COMMTIMEOUTS record that the driver holds, so the
// time-out rules are the system's own.
//
// The device is opened for overlapped I/O so that a write can be waited for in slices, with the
// write-wait hook (the window's message pump) between them: a driver takes only what its transmit
// queue holds, and a write that waits for room must not hold the window. A read is started and
// waited for to its end, which makes it what a synchronous read is.
#include "Comport/CommDevice.h"
#include "Comport/CommWriteWait.h"

namespace {

// How a transfer cut short by the driver's time-out completes: a success, with fewer bytes.
constexpr DWORD StatusTimeout = 0x00000102;

// The event the transfers of this thread complete on, made once.
HANDLE TransferEvent() {
    thread_local HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

bool Started(BOOL result) { return result != FALSE || GetLastError() == ERROR_IO_PENDING; }

// The end of a started transfer: waits for it, and reports a driver's time-out as the success it is.
bool Finish(HANDLE handle, OVERLAPPED* transfer, uint32_t* count) {
    DWORD done = 0;
    const bool ok = GetOverlappedResult(handle, transfer, &done, TRUE) != FALSE;
    *count = static_cast<uint32_t>(transfer->InternalHigh);
    if (ok) *count = done;
    return ok || transfer->Internal == StatusTimeout;
}

}  // namespace

namespace CommDevice {

HANDLE OpenDevice(const char* path) {
    if (TransferEvent() == nullptr) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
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
    *received = 0;
    OVERLAPPED transfer{};
    transfer.hEvent = TransferEvent();
    if (!Started(ReadFile(handle, buffer, count, nullptr, &transfer))) return false;
    return Finish(handle, &transfer, received);
}

bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent) {
    *sent = 0;
    OVERLAPPED transfer{};
    transfer.hEvent = TransferEvent();
    if (!Started(WriteFile(handle, data, count, nullptr, &transfer))) return false;
    CommWriteWait::TPacer pacer(static_cast<int64_t>(GetTickCount64()));
    for (;;) {
        const auto now = static_cast<int64_t>(GetTickCount64());
        const DWORD waited = WaitForSingleObject(transfer.hEvent, static_cast<DWORD>(pacer.MsUntilDue(now)));
        if (waited == WAIT_OBJECT_0) break;
        if (waited != WAIT_TIMEOUT) {
            const DWORD error = GetLastError();
            CancelIo(handle);
            Finish(handle, &transfer, sent);
            SetLastError(error);
            return false;
        }
        // The hook asks the write to stop: what the driver has not taken by now stays unsent, and
        // the write ends as one cut short by its limit.
        if (!pacer.Pace(static_cast<int64_t>(GetTickCount64()))) {
            CancelIo(handle);
            Finish(handle, &transfer, sent);
            return true;
        }
    }
    // After the wait that let the write end, the hook may be due.
    pacer.Pace(static_cast<int64_t>(GetTickCount64()));
    return Finish(handle, &transfer, sent);
}

bool Drain(HANDLE handle) { return FlushFileBuffers(handle) != FALSE; }

bool CloseDevice(HANDLE handle) { return CloseHandle(handle) != FALSE; }

uint32_t LastError() { return GetLastError(); }

void RecordError(uint32_t error) { SetLastError(error); }

}  // namespace CommDevice
