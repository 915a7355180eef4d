// The platform operations of the real build: the port name chooses the line when it is opened, a
// network port for rfc2217:// and socket:// names, the operating system's serial device for every
// other name, and the handle then leads each operation to the same line.
#include "Comport/CommPlatform.h"

#include <new>

#include "Comport/CommDevice.h"
#include "Comport/NetSocket.h"
#include "Comport/NetworkAddress.h"
#include "Comport/NetworkPort.h"

namespace {

// What a handle of this layer stands for: exactly one of the two is set.
struct TLine {
    TNetworkPort* Network;
    HANDLE Device;
};

TLine* LineOf(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return static_cast<TLine*>(handle);
}

// A failed network line's error number goes where the device's would be, so that one place
// reports the last failure of either (on Windows the system's own last error, which a variable of
// ours could not keep: reading a thread-local variable there may reset it).
bool Outcome(bool ok, bool network) {
    if (!ok && network) CommDevice::RecordError(NetSocket::LastError());
    return ok;
}

// An operation on the line behind the handle; a handle of no line fails as the device would.
template <typename NetworkCall, typename DeviceCall>
bool OnLine(HANDLE handle, NetworkCall onNetwork, DeviceCall onDevice) {
    TLine* line = LineOf(handle);
    if (line == nullptr) return Outcome(onDevice(handle), false);
    if (line->Network != nullptr) return Outcome(onNetwork(*line->Network), true);
    return Outcome(onDevice(line->Device), false);
}

}  // namespace

namespace CommPlatform {

HANDLE OpenDevice(const char* path) {
    if (!IsNetworkPortName(path)) {
        const HANDLE device = CommDevice::OpenDevice(path);
        if (device == INVALID_HANDLE_VALUE) {
            Outcome(false, false);
            return INVALID_HANDLE_VALUE;
        }
        TLine* line = new (std::nothrow) TLine{nullptr, device};
        if (line == nullptr) CommDevice::CloseDevice(device);
        return line != nullptr ? line : INVALID_HANDLE_VALUE;
    }
    TNetworkAddress address;
    if (!ParseNetworkPortName(path, &address)) {
        NetSocket::RecordError(NetSocket::ErrorBadAddress());
        Outcome(false, true);
        return INVALID_HANDLE_VALUE;
    }
    TNetworkPort* port = TNetworkPort::Connect(address);
    if (port == nullptr) {
        Outcome(false, true);
        return INVALID_HANDLE_VALUE;
    }
    return new TLine{port, nullptr};
}

bool GetState(HANDLE handle, DCB* dcb) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.GetState(dcb); },
        [&](HANDLE device) { return CommDevice::GetState(device, dcb); });
}

bool SetState(HANDLE handle, const DCB* dcb) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.SetState(dcb); },
        [&](HANDLE device) { return CommDevice::SetState(device, dcb); });
}

bool SetupQueues(HANDLE handle, uint32_t receiveBytes, uint32_t transmitBytes) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.SetupQueues(receiveBytes, transmitBytes); },
        [&](HANDLE device) { return CommDevice::SetupQueues(device, receiveBytes, transmitBytes); });
}

bool SetTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.SetTimeouts(timeouts); },
        [&](HANDLE device) { return CommDevice::SetTimeouts(device, timeouts); });
}

bool ReadBytes(HANDLE handle, void* buffer, uint32_t count, uint32_t* received) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.Read(buffer, count, received); },
        [&](HANDLE device) { return CommDevice::ReadBytes(device, buffer, count, received); });
}

bool WriteBytes(HANDLE handle, const void* data, uint32_t count, uint32_t* sent) {
    return OnLine(
        handle, [&](TNetworkPort& port) { return port.Write(data, count, sent); },
        [&](HANDLE device) { return CommDevice::WriteBytes(device, data, count, sent); });
}

bool Drain(HANDLE handle) {
    return OnLine(
        handle, [](TNetworkPort& port) { return port.Drain(); },
        [](HANDLE device) { return CommDevice::Drain(device); });
}

bool CloseDevice(HANDLE handle) {
    TLine* line = LineOf(handle);
    if (line == nullptr) return Outcome(CommDevice::CloseDevice(handle), false);
    if (line->Network != nullptr) {
        line->Network->Close();
        delete line->Network;
    } else if (!Outcome(CommDevice::CloseDevice(line->Device), false)) {
        return false;  // the device stays open to its owner, who may close it again
    }
    delete line;
    return true;
}

uint32_t LastError() { return CommDevice::LastError(); }

uint32_t Notices(HANDLE handle) {
    const TLine* line = LineOf(handle);
    return (line != nullptr && line->Network != nullptr) ? line->Network->Notices() : 0;
}

}  // namespace CommPlatform
