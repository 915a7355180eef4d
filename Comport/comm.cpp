#include "comm.h"

#include <cstring>

#include "Comport/CommPlatform.h"
#include "Comport/CommWriteWait.h"

ECommError::ECommError(uint8_t code) : Code(code), SystemError(CommPlatform::LastError()) {}

TCommPort::TCommPort() : FOpen(false), FTimeouts(), FPortName("COM1"), FLineSettings(), FHandle(nullptr) {
    FLineSettings.DCBlength = sizeof(DCB);
    FLineSettings.BaudRate = 9600;
    FLineSettings.ByteSize = 8;
    FLineSettings.Parity = NOPARITY;
    FLineSettings.StopBits = ONESTOPBIT;
}

TCommPort::~TCommPort() {
    if (!FOpen) return;
    try {
        Close();
    } catch (const ECommError&) {
        // A destructor cannot pass the failure on; the operating system releases the device when
        // the program ends.
    }
}

void TCommPort::Open() {
    if (FOpen) return;

    const uint32_t baudRate = FLineSettings.BaudRate;
    const uint8_t byteSize = FLineSettings.ByteSize;
    const uint8_t parity = FLineSettings.Parity;
    const uint8_t stopBits = FLineSettings.StopBits;

    FHandle = CommPlatform::OpenDevice(FPortName.c_str());
    if (FHandle == INVALID_HANDLE_VALUE) throw ECommError(CommErrorCode::OpenFailed);

    // On every failure below the device is released first and the error built afterwards, so the
    // error carries what the platform last reported.
    if (!CommPlatform::GetState(FHandle, &FLineSettings)) {
        CommPlatform::CloseDevice(FHandle);
        FLineSettings.BaudRate = baudRate;
        FLineSettings.ByteSize = byteSize;
        FLineSettings.Parity = parity;
        FLineSettings.StopBits = stopBits;
        throw ECommError(CommErrorCode::GetStateFailed);
    }

    // Only the four requested settings change; flow control and the special characters stay as
    // the device had them.
    FLineSettings.BaudRate = baudRate;
    FLineSettings.ByteSize = byteSize;
    FLineSettings.Parity = parity;
    FLineSettings.StopBits = stopBits;

    if (!CommPlatform::SetState(FHandle, &FLineSettings)) {
        CommPlatform::CloseDevice(FHandle);
        throw ECommError(CommErrorCode::SetStateFailed);
    }
    if (!CommPlatform::SetupQueues(FHandle, ReceiveQueueBytes, TransmitQueueBytes)) {
        CommPlatform::CloseDevice(FHandle);
        throw ECommError(CommErrorCode::SetupQueuesFailed);
    }
    FTimeouts = DefaultTimeouts;
    if (!CommPlatform::SetTimeouts(FHandle, &FTimeouts)) {
        CommPlatform::CloseDevice(FHandle);
        throw ECommError(CommErrorCode::SetTimeoutsFailed);
    }
    FOpen = true;
}

void TCommPort::Close() {
    if (!FOpen) return;
    if (!CommPlatform::CloseDevice(FHandle)) throw ECommError(CommErrorCode::CloseFailed);
    FOpen = false;
}

void TCommPort::SetPortName(const std::string& name) {
    if (FOpen) throw ECommError(CommErrorCode::PortIsOpen);
    FPortName = name;
}

template <typename Field>
void TCommPort::SetLineField(Field DCB::*field, Field value, uint8_t refusedCode) {
    const Field previous = FLineSettings.*field;
    FLineSettings.*field = value;
    if (FOpen && !CommPlatform::SetState(FHandle, &FLineSettings)) {
        FLineSettings.*field = previous;
        throw ECommError(refusedCode);
    }
}

void TCommPort::SetBaudRate(uint32_t baudRate) {
    SetLineField(&DCB::BaudRate, static_cast<decltype(DCB::BaudRate)>(baudRate), CommErrorCode::BaudRateRefused);
}
void TCommPort::SetByteSize(uint8_t byteSize) {
    SetLineField(&DCB::ByteSize, static_cast<decltype(DCB::ByteSize)>(byteSize), CommErrorCode::ByteSizeRefused);
}
void TCommPort::SetParity(uint8_t parity) {
    SetLineField(&DCB::Parity, static_cast<decltype(DCB::Parity)>(parity), CommErrorCode::ParityRefused);
}
void TCommPort::SetStopBits(uint8_t stopBits) {
    SetLineField(&DCB::StopBits, static_cast<decltype(DCB::StopBits)>(stopBits), CommErrorCode::StopBitsRefused);
}

void TCommPort::WriteString(const char* text) {
    CheckOpen();
    const auto length = static_cast<uint32_t>(std::strlen(text));
    uint32_t sent = 0;
    // While the device has no room, the installed hook runs between short waits; what it throws
    // comes out here, after the device has been left alone.
    CommWriteWait::TWriteScope waiting;
    const bool written = CommPlatform::WriteBytes(FHandle, text, length, &sent);
    waiting.Finish();
    // A write cut short by the write time-out is not a failure: the count is not examined.
    if (!written) throw ECommError(CommErrorCode::WriteFailed);
}

uint32_t TCommPort::Read(uint8_t* buffer, uint32_t count) {
    CheckOpen();
    uint32_t received = 0;
    if (!CommPlatform::ReadBytes(FHandle, buffer, count, &received)) throw ECommError(CommErrorCode::ReadFailed);
    if (received < count) buffer[received] = 0;
    return received;
}

void TCommPort::Flush() {
    CheckOpen();
    if (!CommPlatform::Drain(FHandle)) throw ECommError(CommErrorCode::FlushFailed);
}

void TCommPort::DiscardInput() {
    CheckOpen();
    if (!CommPlatform::DiscardInput(FHandle)) throw ECommError(CommErrorCode::DiscardFailed);
}

void TCommPort::GetTimeouts(COMMTIMEOUTS& timeouts) const { timeouts = FTimeouts; }

void TCommPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    if (FOpen) {
        COMMTIMEOUTS applied = timeouts;
        if (!CommPlatform::SetTimeouts(FHandle, &applied)) throw ECommError(CommErrorCode::SetTimeoutsFailed);
    }
    FTimeouts = timeouts;
}

uint32_t TCommPort::Notices() const { return FOpen ? CommPlatform::Notices(FHandle) : 0; }
