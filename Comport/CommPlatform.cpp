// The platform operations of the real build: the port name chooses the line when it is opened, a
// network port for rfc2217:// and socket:// names, the operating system's serial device for every
// other name, and the handle then leads each operation to that line's backend.
#include "Comport/CommPlatform.h"

#include "Comport/CommDevice.h"
#include "Comport/CommLine.h"
#include "Comport/net/NetSocket.h"
#include "Comport/net/NetworkAddress.h"
#include "Comport/net/NetworkPort.h"

namespace {

TCommLine* LineOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<TCommLine*>(handle);
}

// A failed line's error number goes where the device's would be, so that one place reports the
// last failure of either (on Windows the system's own last error, which a variable of ours could
// not keep: reading a thread-local variable there may reset it).
bool Outcome(const TCommLine& line, bool ok) {
    if (!ok) CommDevice::RecordError(line.Failure());
    return ok;
}

// An operation on the line behind the handle; a handle of no line fails.
template <typename Call>
bool OnLine(HANDLE handle, Call call) {
    TCommLine* line = LineOf(handle);
    if (line == nullptr) {
        CommDevice::RecordError(CommDevice::ErrorBadHandle());
        return false;
    }
    return Outcome(*line, call(*line));
}

TCommLine* OpenNetworkLine(const char* path) {
    TNetworkAddress address;
    if (!ParseNetworkPortName(path, &address)) {
        NetSocket::RecordError(NetSocket::ErrorBadAddress());
        return nullptr;
    }
    return TNetworkPort::Connect(address);
}

}  // namespace

namespace CommPlatform {

HANDLE OpenDevice(const char* path) {
    if (!IsNetworkPortName(path)) {
        TCommLine* line = CommDevice::OpenLine(path);
        return line != nullptr ? line : INVALID_HANDLE_VALUE;
    }
    TCommLine* line = OpenNetworkLine(path);
    if (line == nullptr) {
        CommDevice::RecordError(NetSocket::LastError());
        return INVALID_HANDLE_VALUE;
    }
    return line;
}

bool GetState(HANDLE handle, DCB* dcb) {
    return OnLine(handle, [&](TCommLine& line) { return line.GetState(dcb); });
}

bool SetState(HANDLE handle, const DCB* dcb) {
    return OnLine(handle, [&](TCommLine& line) { return line.SetState(dcb); });
}

bool SetupQueues(HANDLE handle, uint32_t receiveBytes, uint32_t transmitBytes) {
    return OnLine(handle, [&](TCommLine& line) { return line.SetupQueues(receiveBytes, transmitBytes); });
}

bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    return OnLine(handle, [&](TCommLine& line) { return line.SetTimeouts(timeouts); });
}

bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received) {
    return OnLine(handle, [&](TCommLine& line) { return line.Read(buffer, count, received); });
}

bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent) {
    return OnLine(handle, [&](TCommLine& line) { return line.Write(data, count, sent); });
}

bool Drain(HANDLE handle) {
    return OnLine(handle, [](TCommLine& line) { return line.Drain(); });
}

bool DiscardInput(HANDLE handle) {
    return OnLine(handle, [](TCommLine& line) { return line.DiscardInput(); });
}

bool CloseDevice(HANDLE handle) {
    // A line that fails to close stays open to its owner, who may close it again.
    if (!OnLine(handle, [](TCommLine& line) { return line.Close(); })) return false;
    delete LineOf(handle);
    return true;
}

uint32_t LastError() { return CommDevice::LastError(); }

uint32_t Notices(HANDLE handle) {
    const TCommLine* line = LineOf(handle);
    return line != nullptr ? line->Notices() : 0;
}

}  // namespace CommPlatform
