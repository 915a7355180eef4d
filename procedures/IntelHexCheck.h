// Full check of an Intel HEX image before it is embedded or sent: the bootloader counts and
// checks every record line, so an image that fails here would fail on the receiver, after a long
// upload. Blank lines after the end record are accepted (editors add them) and never sent. An
// image without a single data byte is refused as well: sent, it would have the receiver
// erase its flash and write nothing. A pure function over a byte buffer: any bytes at all are safe
// to give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct IntelHexCheckOptions {
    // Data bytes a record may carry; 32 keeps every line at 75 characters at most.
    int MaxDataBytes = 32;
    // Accept lines ending in a bare LF as well as CR LF (the upload repairs them; embedded images
    // must carry CR LF).
    bool AllowLfLineEnds = false;
};

// The upload computes its percentage as the byte offset times 100 in a signed 32-bit integer.
constexpr size_t MaxIntelHexImageBytes = 21474836;

// The fault of a well-formed image that carries not a single data byte.
constexpr const char* NoDataMessage = "no data records: the image carries nothing to write to the receiver";

struct IntelHexCheckResult {
    bool Ok = false;
    // 1-based line of the first fault; 0 when the fault is the image as a whole (empty, too large,
    // no data).
    int32_t Line = 0;
    // Lines beginning with ':' up to the end of the image, or up to the fault.
    int32_t RecordLines = 0;
    // What is wrong, starting with "line N: " where a line is at fault; empty when Ok.
    std::string Message;
};

IntelHexCheckResult CheckIntelHexImage(const uint8_t* data, size_t size,
                                       const IntelHexCheckOptions& options = IntelHexCheckOptions());
